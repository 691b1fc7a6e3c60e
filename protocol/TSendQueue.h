#pragma once

#include "BnetProtocol.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

// The lines a client sends, paced to the server's flood allowance: a line
// goes out when it fits, otherwise it waits behind the others, in order.
// A line counts from the moment the server has it (its bytes acknowledged,
// which the owner reports), never from the moment it was written: a stall
// or a retransmission that holds one line and delivers it together with
// the next must not bring them into one window of the server's. So no line
// goes out while the one before it is unacknowledged. Lines the server
// refused go out again first, and the queue slows down for a while. Plain
// C++, with a clock of its own that tests set.
class TSendQueue {
public:
    using TClock = std::chrono::steady_clock;
    std::function<TClock::time_point()> Clock = [] { return TClock::now(); };

    struct TLine {
        std::string Text;
        // Handed over by the owner, who hears when it went out; the client's
        // own lines (the join) are not reported.
        bool Typed = false;
        // The typed line it is a piece of (0: a line of the client's own),
        // and which piece.
        std::uint64_t Group = 0;
        std::size_t Piece = 0;
        int Refusals = 0;
    };
    // What a connection's end left unsent, counted as typed: Partly of the
    // Lines had some of their pieces in the channel already.
    struct TDropped {
        std::size_t Lines = 0;
        std::size_t Partly = 0;
    };
    // What the server's answer to a line tells of it.
    enum class TVerdict { None, Refused, GivenUp };
    struct TAnswer {
        TVerdict Verdict = TVerdict::None;
        TLine Line;
    };

    // A refused line goes out again at most this often before it is given
    // up and reported.
    static constexpr int kMaxRefusals = 3;
    // How long the server's answer to a line may take after its bytes were
    // acknowledged. The next line waits for it, so that an error is told to
    // the one line it answers; an error later belongs to no line of ours.
    static constexpr std::chrono::milliseconds kAnswerTime{200};
    // After a refusal every line counts this much longer, up to kMaxSlowDown,
    // until kSlowDownTime has passed without one.
    static constexpr std::chrono::milliseconds kSlowDownStep{1000};
    static constexpr std::chrono::milliseconds kMaxSlowDown{4000};
    static constexpr std::chrono::milliseconds kSlowDownTime{60000};

    void Push(std::string text, bool typed, std::uint64_t group = 0, std::size_t piece = 0);
    // The oldest waiting line when it fits now, no line is in flight and
    // the answer time of the last one is over.
    std::optional<TLine> TakeDue();
    // The line taken last has reached the server: from now on it counts.
    void Acknowledged();
    // When the line taken last was written, while its acknowledgement is
    // awaited.
    std::optional<TClock::time_point> InFlightSince() const;
    // When the oldest waiting line will fit and the last one's answer time
    // is over; none while nothing waits or a line is in flight (its
    // acknowledgement decides).
    std::optional<TClock::time_point> NextDue();
    // Waiting entries (pieces counted one by one), and the typed lines they
    // belong to.
    std::size_t Waiting() const { return FWaiting.size(); }
    std::size_t WaitingLines() const;
    // The server answered with an error: whether a line of ours was refused
    // by it. A refused line waits again, before anything newer; past
    // kMaxRefusals, or when no retry can help, it is given up.
    TAnswer Error(Bnet::TErrorKind kind);
    // Whether a line sent may still draw an answer.
    bool AwaitsAnswer() const { return !FSent.empty(); }
    // A new connection: the waiting lines are dropped, and nothing counts
    // any more.
    TDropped Reset();

private:
    struct TCounted {
        // Unset while in flight: it counts until it has been acknowledged
        // and its time is over.
        std::optional<TClock::time_point> Until;
        int Units = 0;
    };
    // A line that went out, until its answer time is over.
    struct TSent {
        TLine Line;
        std::optional<TClock::time_point> AnswerUntil;
        int Errors = 0;
        bool Refused = false;
    };
    void Expire(TClock::time_point now);
    void ExpireAnswers(TClock::time_point now);
    static bool Fits(int counted, int units);
    std::chrono::milliseconds SlowDown(TClock::time_point now) const;
    TAnswer Refuse(TSent& sent, bool canRetry, TClock::time_point now);

    std::deque<TLine> FWaiting;
    std::deque<TCounted> FCounted;
    std::deque<TSent> FSent;
    int FCountedUnits = 0;
    std::optional<TClock::time_point> FInFlightSince;
    // After a refusal the server's count is more than ours: nothing goes out
    // until every line counted has left the window, the refused ones too.
    bool FUntilClear = false;
    // Where the next refused line goes: behind the ones refused before it.
    std::size_t FRetriesAhead = 0;
    std::chrono::milliseconds FSlowDown{0};
    TClock::time_point FSlowDownUntil{};
};
