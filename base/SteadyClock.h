#pragma once

#include <chrono>
#include <cstdint>

// Milliseconds of the monotonic clock, from an arbitrary start: for
// intervals, never for a time of day.
inline std::int64_t SteadyMSecs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
