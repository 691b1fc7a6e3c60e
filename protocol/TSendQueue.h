#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

// The lines a client sends, paced to the server's flood allowance: a line
// goes out when it fits, otherwise it waits behind the others, in order.
// Every line that went out counts its units for the window and the margin
// (BnetProtocol.h) from the moment it left. Plain C++, with a clock of its
// own that tests set.
class TSendQueue {
public:
    using TClock = std::chrono::steady_clock;
    std::function<TClock::time_point()> Clock = [] { return TClock::now(); };

    struct TLine {
        std::string Text;
        // Handed over by the owner, who hears when it went out; the client's
        // own lines (the join) are not reported.
        bool Typed = false;
    };

    void Push(std::string text, bool typed);
    // The oldest waiting line when it fits now; it counts from now on.
    std::optional<TLine> TakeDue();
    // When the oldest waiting line will fit; none while nothing waits.
    std::optional<TClock::time_point> NextDue();
    std::size_t Waiting() const { return FWaiting.size(); }
    // A new connection: the waiting lines are dropped, and nothing counts
    // any more. Returns how many lines were dropped.
    std::size_t Reset();

private:
    struct TCounted {
        TClock::time_point Until;
        int Units = 0;
    };
    // Forgets the lines whose time in the window is over.
    void Expire(TClock::time_point now);
    // Whether a line of these units fits beside the units counted.
    static bool Fits(int counted, int units);

    std::deque<TLine> FWaiting;
    std::deque<TCounted> FCounted;
    int FCountedUnits = 0;
};
