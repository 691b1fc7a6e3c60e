#include "TSendQueue.h"

#include <algorithm>
#include <iterator>
#include <utility>

void TSendQueue::Push(std::string text, bool typed, std::uint64_t group, std::size_t piece) {
    FWaiting.push_back({std::move(text), typed, group, piece, 0});
}

bool TSendQueue::Fits(int counted, int units) {
    // A line that alone reaches the limit (a long command, sent as typed)
    // goes out once nothing else counts, so that it never brings others
    // down with it.
    return counted + units < Bnet::kQuotaUnits || counted == 0;
}

void TSendQueue::Expire(TClock::time_point now) {
    while (!FCounted.empty() && FCounted.front().Until && *FCounted.front().Until <= now) {
        FCountedUnits -= FCounted.front().Units;
        FCounted.pop_front();
    }
    if (FCounted.empty())
        FUntilClear = false;
}

void TSendQueue::ExpireAnswers(TClock::time_point now) {
    while (!FSent.empty() && FSent.front().AnswerUntil && *FSent.front().AnswerUntil <= now)
        FSent.pop_front();
}

std::chrono::milliseconds TSendQueue::SlowDown(TClock::time_point now) const {
    return now < FSlowDownUntil ? FSlowDown : std::chrono::milliseconds(0);
}

std::optional<TSendQueue::TLine> TSendQueue::TakeDue() {
    if (FWaiting.empty() || FInFlightSince)
        return std::nullopt;
    const TClock::time_point now = Clock();
    Expire(now);
    ExpireAnswers(now);
    const int units = Bnet::LineUnits(FWaiting.front().Text);
    if (FUntilClear || !Fits(FCountedUnits, units) ||
        (!FSent.empty() && FSent.back().AnswerUntil.value_or(now) > now))
        return std::nullopt;
    FCounted.push_back({std::nullopt, units});
    FCountedUnits += units;
    TLine line = std::move(FWaiting.front());
    FWaiting.pop_front();
    if (FRetriesAhead > 0)
        --FRetriesAhead;
    // The client's own lines (the join at the login, when nothing counts
    // yet) are never refused: no answer is awaited for them.
    if (line.Typed)
        FSent.push_back({line, std::nullopt, 0, false});
    FInFlightSince = now;
    return line;
}

void TSendQueue::Acknowledged() {
    if (!FInFlightSince)
        return;
    const TClock::time_point now = Clock();
    FInFlightSince.reset();
    // The server's whole second and a server that reads its clock late are
    // covered by the margin; after a refusal, by more.
    if (!FCounted.empty() && !FCounted.back().Until)
        FCounted.back().Until = now + Bnet::kQuotaWindow + Bnet::kQuotaMargin + SlowDown(now);
    for (TSent& sent : FSent)
        if (!sent.AnswerUntil)
            sent.AnswerUntil = now + kAnswerTime;
}

std::optional<TSendQueue::TClock::time_point> TSendQueue::InFlightSince() const {
    return FInFlightSince;
}

std::optional<TSendQueue::TClock::time_point> TSendQueue::NextDue() {
    if (FWaiting.empty() || FInFlightSince)
        return std::nullopt;
    const TClock::time_point now = Clock();
    Expire(now);
    const int units = Bnet::LineUnits(FWaiting.front().Text);
    // The counted lines leave the window oldest first.
    int counted = FCountedUnits;
    TClock::time_point due = now;
    for (const TCounted& line : FCounted) {
        if (!FUntilClear && Fits(counted, units))
            break;
        counted -= line.Units;
        due = line.Until.value_or(due);
    }
    if (!FSent.empty())
        due = std::max(due, FSent.back().AnswerUntil.value_or(due));
    return due;
}

std::size_t TSendQueue::WaitingLines() const {
    std::size_t lines = 0;
    const TLine* previous = nullptr;
    for (const TLine& line : FWaiting) {
        if (line.Typed && (!previous || line.Group == 0 || line.Group != previous->Group))
            ++lines;
        previous = &line;
    }
    return lines;
}

TSendQueue::TAnswer TSendQueue::Refuse(TSent& sent, bool canRetry, TClock::time_point now) {
    TLine line = sent.Line;
    ++line.Refusals;
    FSlowDown = std::min(SlowDown(now) + kSlowDownStep, kMaxSlowDown);
    FSlowDownUntil = now + kSlowDownTime;
    FUntilClear = !FCounted.empty();
    if (!canRetry || line.Refusals > kMaxRefusals)
        return {TVerdict::GivenUp, std::move(line)};
    // Before anything newer, behind what was refused before it.
    FWaiting.insert(FWaiting.begin() + std::ptrdiff_t(FRetriesAhead), line);
    ++FRetriesAhead;
    return {TVerdict::Refused, std::move(line)};
}

TSendQueue::TAnswer TSendQueue::Error(Bnet::TErrorKind kind) {
    using K = Bnet::TErrorKind;
    const TClock::time_point now = Clock();
    ExpireAnswers(now);
    if (FSent.empty())
        return {};
    // A refused command draws a second error right behind the first; it
    // belongs to it as long as no later line can have been answered.
    if (FSent.front().Refused) {
        const bool laterAnswered = FSent.size() > 1 && FSent[1].AnswerUntil;
        FSent.pop_front();
        if (!laterAnswered || FSent.empty())
            return {};
    }
    TSent& sent = FSent.front();
    const std::string& text = sent.Line.Text;
    const bool command = !text.empty() && text.front() == '/';
    const bool emote = command && Bnet::IsEmote(text);
    if (kind == K::Other) {
        // Its own answer (a whisper to someone absent, a muted channel).
        FSent.pop_front();
        return {};
    }
    if (!command) {
        // A chat line draws an error only when it was refused.
        TAnswer answer = Refuse(sent, kind != K::TooLong, now);
        FSent.pop_front();
        return answer;
    }
    if (kind == K::Unreadable && !emote && sent.Errors == 0) {
        // One error alone is a command's own answer; a refusal draws two.
        sent.Errors = 1;
        return {};
    }
    TAnswer answer = Refuse(sent, kind != K::TooLong, now);
    if (sent.Errors == 1)
        FSent.pop_front();
    else
        sent.Refused = true;
    return answer;
}

TSendQueue::TDropped TSendQueue::Reset() {
    TDropped dropped;
    dropped.Lines = WaitingLines();
    const TLine* previous = nullptr;
    for (const TLine& line : FWaiting) {
        const bool first = !previous || line.Group == 0 || line.Group != previous->Group;
        if (line.Typed && first && line.Piece > 0)
            ++dropped.Partly;
        previous = &line;
    }
    FWaiting.clear();
    FCounted.clear();
    FSent.clear();
    FCountedUnits = 0;
    FInFlightSince.reset();
    FRetriesAhead = 0;
    FUntilClear = false;
    FSlowDown = std::chrono::milliseconds(0);
    FSlowDownUntil = {};
    return dropped;
}
