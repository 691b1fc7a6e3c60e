#pragma once

#include <cstddef>

// The arrival time that travels with a line from the client's queue to the
// chat log. Held as std::unique_ptr<TData>, so it is freed exactly once.
//
// Why slabs: one is made for every received line, thousands at once when a
// flood's first reads come in, and freed as its line is written. Its blocks
// come from slabs of thousands, per thread and without a lock, and freed
// blocks wait in a list: a line costs no allocation of its own.
struct TData {
    // Local time of day as the fraction of one day (date part 0).
    double ArrivalTime = 0.0;

    static constexpr double kMSecsPerDay = 86400000.0;

    static double FromMSecsOfDay(int msecs) { return msecs / kMSecsPerDay; }
    // Milliseconds since midnight, rounded to the nearest millisecond.
    int MSecsOfDay() const { return static_cast<int>(ArrivalTime * kMSecsPerDay + 0.5); }

    // One is made and freed per received line, thousands a second in a
    // busy channel: freed blocks are kept for reuse on the same thread.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;
};
