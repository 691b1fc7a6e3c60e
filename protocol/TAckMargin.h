#pragma once

#include <chrono>
#include <functional>
#include <optional>

// Where the system cannot tell whether the server has acknowledged a line,
// the line is taken as acknowledged after this margin. It follows the round
// trips the client sees (the server's answer to a line of ours), smoothed
// the way TCP smooths them, and covers at least one retransmission: a
// lost segment goes out again after the retransmission time-out and
// arrives half a round trip later. After a sign of a stall (a refusal of
// the server's flood rule, an answer later than the margin) it doubles, up
// to a cap, and eases back by one step for every kEaseTime without another
// sign; a late answer's time stays out of the estimate. Plain C++, with a clock of its own that
// tests set.
class TAckMargin {
public:
    using TClock = std::chrono::steady_clock;
    std::function<TClock::time_point()> Clock = [] { return TClock::now(); };

    // Never less: the least retransmission time-out with half a second for
    // the trip, which held before any round trip was seen.
    static constexpr std::chrono::milliseconds kFloor{1500};
    static constexpr std::chrono::milliseconds kMinTimeout{1000};
    // The doubled margin stops here (or at the undoubled one, if larger).
    static constexpr std::chrono::milliseconds kCap{12000};
    static constexpr int kMaxDoublings = 3;
    static constexpr std::chrono::milliseconds kEaseTime{30000};

    // The server answered a line of ours this long after it was written.
    void RoundTrip(TClock::duration sample);
    // A sign that the link held what was sent.
    void Stall();
    std::chrono::milliseconds Margin() const;
    // The smoothed round trip and its retransmission time-out; none before
    // the first sample.
    std::optional<std::chrono::milliseconds> SmoothedRoundTrip() const;
    std::chrono::milliseconds Timeout() const;
    // A new connection, perhaps to another server: nothing seen yet.
    void Reset();

private:
    int Doublings(TClock::time_point now) const;
    std::chrono::milliseconds Base() const;

    std::optional<std::chrono::milliseconds> FSmoothed;
    std::chrono::milliseconds FVariation{0};
    int FDoublings = 0;
    TClock::time_point FLastStall{};
};
