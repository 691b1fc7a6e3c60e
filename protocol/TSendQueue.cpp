#include "TSendQueue.h"

#include "BnetProtocol.h"

#include <utility>

void TSendQueue::Push(std::string text, bool typed) {
    FWaiting.push_back({std::move(text), typed});
}

bool TSendQueue::Fits(int counted, int units) {
    // A line that alone reaches the limit (a long command, sent as typed)
    // goes out once nothing else counts, so that it never brings others
    // down with it.
    return counted + units < Bnet::kQuotaUnits || counted == 0;
}

void TSendQueue::Expire(TClock::time_point now) {
    while (!FCounted.empty() && FCounted.front().Until <= now) {
        FCountedUnits -= FCounted.front().Units;
        FCounted.pop_front();
    }
}

std::optional<TSendQueue::TLine> TSendQueue::TakeDue() {
    if (FWaiting.empty())
        return std::nullopt;
    const TClock::time_point now = Clock();
    Expire(now);
    const int units = Bnet::LineUnits(FWaiting.front().Text);
    if (!Fits(FCountedUnits, units))
        return std::nullopt;
    FCounted.push_back({now + Bnet::kQuotaWindow + Bnet::kQuotaMargin, units});
    FCountedUnits += units;
    TLine line = std::move(FWaiting.front());
    FWaiting.pop_front();
    return line;
}

std::optional<TSendQueue::TClock::time_point> TSendQueue::NextDue() {
    if (FWaiting.empty())
        return std::nullopt;
    const TClock::time_point now = Clock();
    Expire(now);
    const int units = Bnet::LineUnits(FWaiting.front().Text);
    // The counted lines leave the window oldest first.
    int counted = FCountedUnits;
    TClock::time_point due = now;
    for (const TCounted& line : FCounted) {
        if (Fits(counted, units))
            break;
        counted -= line.Units;
        due = line.Until;
    }
    return due;
}

std::size_t TSendQueue::Reset() {
    const std::size_t dropped = FWaiting.size();
    FWaiting.clear();
    FCounted.clear();
    FCountedUnits = 0;
    return dropped;
}
