#include "TAckMargin.h"

#include <algorithm>

using std::chrono::milliseconds;

void TAckMargin::RoundTrip(TClock::duration sample) {
    const milliseconds rtt = std::max(std::chrono::ceil<milliseconds>(sample), milliseconds(0));
    if (rtt > Margin()) {
        // An answer later than the margin held a stall: it doubles the
        // margin, which eases back, and stays out of the estimate (as TCP
        // leaves out the time of a segment sent again), so that one stall
        // does not slow the whole session.
        Stall();
        return;
    }
    if (!FSmoothed) {
        FSmoothed = rtt;
        FVariation = rtt / 2;
        return;
    }
    const milliseconds deviation = rtt > *FSmoothed ? rtt - *FSmoothed : *FSmoothed - rtt;
    FVariation = (3 * FVariation + deviation) / 4;
    FSmoothed = (7 * *FSmoothed + rtt) / 8;
}

void TAckMargin::Stall() {
    const TClock::time_point now = Clock();
    FDoublings = std::min(Doublings(now) + 1, kMaxDoublings);
    FLastStall = now;
}

int TAckMargin::Doublings(TClock::time_point now) const {
    if (FDoublings == 0)
        return 0;
    const auto eased = (now - FLastStall) / kEaseTime;
    return eased >= FDoublings ? 0 : FDoublings - int(eased);
}

milliseconds TAckMargin::Timeout() const {
    if (!FSmoothed)
        return kMinTimeout;
    return std::max(kMinTimeout, *FSmoothed + 4 * FVariation);
}

milliseconds TAckMargin::Base() const {
    return std::max(kFloor, Timeout() + FSmoothed.value_or(milliseconds(0)) / 2);
}

milliseconds TAckMargin::Margin() const {
    const milliseconds base = Base();
    return std::min(base * (1 << Doublings(Clock())), std::max(kCap, base));
}

std::optional<milliseconds> TAckMargin::SmoothedRoundTrip() const {
    return FSmoothed;
}

void TAckMargin::Reset() {
    FSmoothed.reset();
    FVariation = milliseconds(0);
    FDoublings = 0;
    FLastStall = {};
}
