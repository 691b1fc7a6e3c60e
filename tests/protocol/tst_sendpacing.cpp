// What the client sends, paced to the server's flood allowance: the queue and
// the acknowledgement margin on their own with a clock of the test's, then
// the client over the loopback gateway, whose bytes show what went out when.

#include "BnetProtocol.h"
#include "ClientHarness.h"
#include "NativeSocket.h"
#include "TAckMargin.h"
#include "TPelboBnetClientTestAccess.h"
#include "TSendQueue.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <map>

using namespace std::chrono_literals;
using TTime = TSendQueue::TClock::time_point;

namespace {

// A line handed to the queue at a time of the test, in ms from its start.
struct TPush {
    int At = 0;
    std::string Text;
};

// The lines of a connection's bytes after the preamble.
QList<QByteArray> WireLines(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.mid(kPreamble.size()).split('\n');
    lines.removeLast();
    for (QByteArray& line : lines)
        line.chop(1);
    return lines;
}

QList<QByteArray> Numbered(int from, int to) {
    QList<QByteArray> lines;
    for (int i = from; i <= to; ++i)
        lines << "line " + QByteArray::number(i);
    return lines;
}

} // namespace

// One step of the margin's row: a round trip of Ms, a stall, or Ms of time
// passing; then the margin expected.
struct TMarginStep {
    char Kind = 'w';
    int Ms = 0;
    int Margin = 0;
};

Q_DECLARE_METATYPE(std::vector<TPush>)
Q_DECLARE_METATYPE(std::vector<TMarginStep>)

class TestSendPacing : public QObject, private TClientTestBase {
    Q_OBJECT
private:
    TTime Now{1h};

    // Wires the events of the queue into the recorded ones and puts the
    // client on the test's clock.
    void RecordSending() {
        auto& client = Recorded->Client;
        client.SendQueue.Clock = [this] { return Now; };
        client.OnLineSent = [this](TPelboBnetClient*, std::string_view line) {
            Recorded->Events << QStringLiteral("sent ") + QString::fromLatin1(Bytes(line));
        };
        client.OnSendQueueChange = [this](TPelboBnetClient* sender, TSendQueue::TDropped dropped) {
            Recorded->Events << QStringLiteral("waiting %1, dropped %2")
                                    .arg(sender->SendQueue.Waiting())
                                    .arg(dropped.Lines);
        };
        client.OnLineRefused = [this](TPelboBnetClient*, std::string_view line, bool again) {
            Recorded->Events << QStringLiteral("refused ") + QString::fromLatin1(Bytes(line)) +
                                    (again ? QStringLiteral(", again") : QString());
        };
        // The link of the test: acknowledged at once unless a test says
        // otherwise.
        client.Unacknowledged = [this] { return Unacknowledged; };
    }
    std::optional<std::size_t> Unacknowledged = 0;
    // The events of lines sent and refused, in order.
    QStringList LineEvents() const {
        QStringList events;
        for (const QString& event : std::as_const(Recorded->Events))
            if (event.startsWith(QLatin1String("sent ")) ||
                event.startsWith(QLatin1String("refused ")))
                events << event;
        return events;
    }
    // Moves the clock on to ms after the start and lets the send timer tick.
    void At(TTime start, int ms) {
        Now = start + std::chrono::milliseconds(ms);
        TPelboBnetClientTestAccess::SendDue(Recorded->Client);
    }

private slots:
    void init() {
        Unacknowledged = 0;
        InitClient();
        RecordSending();
    }
    void cleanup() { CleanupClient(); }

    // Each line goes out the moment it fits: fewer than 5 units counted,
    // this line included, where a line counts from its acknowledgement for
    // the window and the margin (6 s); never while the line before it is
    // unacknowledged, nor within 200 ms of that (the time for its answer). ackAfter: how long each
    // line taken waits for its acknowledgement (0 where the row gives none).
    void queueSendsAtTheAllowedTimes_data() {
        QTest::addColumn<std::vector<TPush>>("pushes");
        QTest::addColumn<QList<int>>("ackAfter");
        QTest::addColumn<QList<int>>("sentAt");
        const auto lines = [](int count, const std::string& text, int at = 0) {
            return std::vector<TPush>(std::size_t(count), TPush{at, text});
        };
        const std::string twoUnits(41, 'x');
        const std::string piece(160, 'x');
        std::vector<TPush> mixed{{0, twoUnits}, {0, "a"}, {0, "b"}, {0, twoUnits}};
        std::vector<TPush> later{{0, "a"}};
        for (const TPush& push : lines(4, "b", 3000))
            later.push_back(push);
        // clang-format off
        QTest::newRow("a burst of 12 short lines") << lines(12, "hallo") << QList<int>{} << QList<int>{0, 200, 400, 600, 6000, 6200, 6400, 6600, 12000, 12200, 12400, 12600};
        QTest::newRow("pieces of 4 units go one by one") << lines(3, piece) << QList<int>{} << QList<int>{0, 6000, 12000};
        QTest::newRow("lines of 2 units go two by two") << lines(5, twoUnits) << QList<int>{} << QList<int>{0, 200, 6000, 6200, 12000};
        QTest::newRow("a line waits for as many units as it needs") << mixed << QList<int>{} << QList<int>{0, 200, 400, 6000};
        QTest::newRow("an emote counts twice") << lines(3, "/me winkt") << QList<int>{} << QList<int>{0, 200, 6000};
        // The oldest line leaves the window first, and frees its units alone.
        QTest::newRow("lines counted at different times") << later << QList<int>{} << QList<int>{0, 3000, 3200, 3400, 6000};
        // Sent as typed, a line that alone reaches the limit waits until
        // nothing counts, and the next one until it no longer counts.
        QTest::newRow("a line beyond the limit goes alone") << std::vector<TPush>{{0, "a"}, {0, std::string(161, 'x')}, {0, "b"}} << QList<int>{} << QList<int>{0, 6000, 12000};
        // A stall holds the first line 3 s: the rest wait for it, and it
        // counts from when the server had it.
        QTest::newRow("a stall at the start of a burst") << lines(12, "hallo") << QList<int>{3000} << QList<int>{0, 3200, 3400, 3600, 9000, 9200, 9400, 9600, 15000, 15200, 15400, 15600};
        QTest::newRow("a stall in the middle of a burst") << lines(12, "hallo") << QList<int>{0, 0, 0, 0, 3000} << QList<int>{0, 200, 400, 600, 6000, 9200, 9400, 9600, 15000, 15200, 15400, 15600};
        // A piece whose segment was lost goes again 1.2 s later.
        QTest::newRow("a retransmitted piece") << lines(3, piece) << QList<int>{0, 1200} << QList<int>{0, 6000, 13200};
        QTest::newRow("every acknowledgement late") << lines(6, "hallo") << QList<int>(6, 400) << QList<int>{0, 600, 1200, 1800, 6400, 7000};
        // clang-format on
    }
    void queueSendsAtTheAllowedTimes() {
        QFETCH(std::vector<TPush>, pushes);
        QFETCH(QList<int>, ackAfter);
        QFETCH(QList<int>, sentAt);
        TSendQueue queue;
        const TTime start = Now;
        queue.Clock = [this] { return Now; };
        const auto ms = [&](TTime t) { return int((t - start) / 1ms); };
        struct TSent {
            int Written, Acknowledged, Units;
        };
        std::vector<TSent> sent;
        QList<int> order;
        std::optional<TTime> ackAt;
        std::size_t next = 0;
        for (;;) {
            const std::optional<TTime> due = queue.NextDue();
            QVERIFY(!(due && ackAt));
            std::optional<TTime> then = due ? due : ackAt;
            if (next < pushes.size()) {
                const TTime push = start + std::chrono::milliseconds(pushes[next].At);
                then = then ? std::min(*then, push) : push;
            }
            if (!then)
                break;
            if (*then > Now) {
                // Not a moment earlier.
                Now = *then - 1ms;
                QVERIFY(!queue.TakeDue());
            }
            Now = *then;
            for (;
                 next < pushes.size() && start + std::chrono::milliseconds(pushes[next].At) <= Now;
                 ++next)
                queue.Push(pushes[next].Text + "#" + std::to_string(next), true);
            if (ackAt && *ackAt <= Now) {
                queue.Acknowledged();
                sent.back().Acknowledged = ms(Now);
                ackAt.reset();
            }
            while (!ackAt) {
                const std::optional<TSendQueue::TLine> line = queue.TakeDue();
                if (!line)
                    break;
                order << std::stoi(line->Text.substr(line->Text.find('#') + 1));
                sent.push_back({ms(Now), ms(Now), Bnet::LineUnits(line->Text)});
                const int wait = sent.size() <= std::size_t(ackAfter.size())
                                     ? ackAfter[qsizetype(sent.size() - 1)]
                                     : 0;
                if (wait > 0) {
                    ackAt = Now + std::chrono::milliseconds(wait);
                    // Nothing more while it is in flight.
                    QVERIFY(!queue.TakeDue());
                } else {
                    queue.Acknowledged();
                }
            }
        }
        QList<int> times;
        for (const TSent& line : sent)
            times << line.Written;
        QCOMPARE(times, sentAt);
        QList<int> inOrder;
        for (int i = 0; i < int(pushes.size()); ++i)
            inOrder << i;
        QCOMPARE(order, inOrder);
        // The server's rule: a line arrives at the earliest when written, an
        // earlier one at the latest when acknowledged. No window of 5 s
        // (and half a second of a server reading its clock late) may reach
        // 5 units, unless a line alone does.
        for (std::size_t j = 0; j < sent.size(); ++j) {
            int others = 0;
            for (std::size_t i = 0; i < j; ++i)
                if (sent[j].Written - sent[i].Acknowledged < 5500)
                    others += sent[i].Units;
            QVERIFY2(others == 0 || others + sent[j].Units < Bnet::kQuotaUnits,
                     qPrintable(QStringLiteral("line %1 at %2 ms").arg(j).arg(sent[j].Written)));
        }
    }

    // What the server answers right after a line: which errors are its
    // refusal, and what waits again. Steps: "push <text>", "send" (the
    // oldest waiting goes out and is acknowledged), "wait <ms>", and an
    // error: "refused" (the quota's text), "unreadable", "other" (a readable
    // text of another kind), "too long".
    void queueTellsRefusals_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<QStringList>("waiting");
        // clang-format off
        QTest::newRow("chat, the quota's text") << QStringList{"push a", "push b", "send", "refused"} << QStringList{"refused a"} << QStringList{"a", "b"};
        QTest::newRow("chat, unreadable") << QStringList{"push a", "send", "unreadable"} << QStringList{"refused a"} << QStringList{"a"};
        QTest::newRow("chat, muted") << QStringList{"push a", "send", "other"} << QStringList{"-"} << QStringList{};
        QTest::newRow("chat, too long") << QStringList{"push a", "send", "too long"} << QStringList{"given up a"} << QStringList{};
        QTest::newRow("whisper to someone absent") << QStringList{"push /w nobody hi", "send", "other"} << QStringList{"-"} << QStringList{};
        QTest::newRow("whisper, one unreadable") << QStringList{"push /w nobody hi", "send", "unreadable"} << QStringList{"-"} << QStringList{};
        QTest::newRow("command, two unreadable") << QStringList{"push /whois x", "send", "unreadable", "unreadable"} << QStringList{"-", "refused /whois x"} << QStringList{"/whois x"};
        QTest::newRow("command, two readable") << QStringList{"push /whois x", "send", "refused", "refused"} << QStringList{"refused /whois x", "-"} << QStringList{"/whois x"};
        QTest::newRow("emote, its text refused") << QStringList{"push /me winkt", "send", "unreadable"} << QStringList{"refused /me winkt"} << QStringList{"/me winkt"};
        QTest::newRow("an error long after the line") << QStringList{"push a", "send", "wait 300", "unreadable"} << QStringList{"-"} << QStringList{};
        QTest::newRow("no line sent") << QStringList{"push a", "refused"} << QStringList{"-"} << QStringList{"a"};
        // Each line goes out once the answer time of the one before is
        // over: an error is the answer to the last one.
        QTest::newRow("the error after the second line") << QStringList{"push a", "push b", "push c", "send", "send", "refused"} << QStringList{"refused b"} << QStringList{"b", "c"};
        QTest::newRow("refused again and again") << QStringList{"push a", "send", "refused", "send", "refused", "send", "refused", "send", "refused"} << QStringList{"refused a", "refused a", "refused a", "given up a"} << QStringList{};
        // clang-format on
    }
    void queueTellsRefusals() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, verdicts);
        QFETCH(QStringList, waiting);
        TSendQueue queue;
        queue.Clock = [this] { return Now; };
        const std::map<QString, Bnet::TErrorKind> errors{
            {"refused", Bnet::TErrorKind::Refused},
            {"unreadable", Bnet::TErrorKind::Unreadable},
            {"other", Bnet::TErrorKind::Other},
            {"too long", Bnet::TErrorKind::TooLong}};
        QStringList told;
        for (const QString& step : steps) {
            if (step.startsWith(QLatin1String("push "))) {
                queue.Push(step.mid(5).toStdString(), true);
            } else if (step == QLatin1String("send")) {
                // Whenever the allowance lets it.
                Now = std::max(Now, queue.NextDue().value_or(Now));
                QVERIFY(queue.TakeDue());
                queue.Acknowledged();
            } else if (step.startsWith(QLatin1String("wait "))) {
                Now += std::chrono::milliseconds(step.mid(5).toInt());
            } else {
                const TSendQueue::TAnswer answer = queue.Error(errors.at(step));
                using V = TSendQueue::TVerdict;
                const QString text = QString::fromStdString(answer.Line.Text);
                told << (answer.Verdict == V::None      ? QStringLiteral("-")
                         : answer.Verdict == V::Refused ? QStringLiteral("refused ") + text
                                                        : QStringLiteral("given up ") + text);
            }
        }
        QCOMPARE(told, verdicts);
        // What waits, in the order it goes out; a refusal holds it until the
        // window is clear.
        QStringList left;
        const TTime refusedAt = Now;
        while (queue.Waiting() > 0) {
            Now = std::max(Now, queue.NextDue().value_or(Now));
            const std::optional<TSendQueue::TLine> line = queue.TakeDue();
            QVERIFY(line);
            if (left.isEmpty() && verdicts.join(QString()).contains(QLatin1String("refused")))
                QVERIFY2(Now - refusedAt >= 5000ms, "a refused line waits for a clear window");
            queue.Acknowledged();
            left << QString::fromStdString(line->Text);
        }
        QCOMPARE(left, waiting);
    }

    // Pieces of one typed line count as one line, also when some of them
    // went out before the connection ended.
    void queueCountsTypedLines() {
        TSendQueue queue;
        queue.Clock = [this] { return Now; };
        for (std::size_t piece = 0; piece < 7; ++piece)
            queue.Push(std::string(160, 'x'), true, 1, piece);
        queue.Push("/join Elsewhere", false);
        queue.Push("b", true, 2);
        QCOMPARE(queue.WaitingLines(), std::size_t(2));
        QVERIFY(queue.TakeDue());
        queue.Acknowledged();
        QCOMPARE(queue.Waiting(), std::size_t(8));
        QCOMPARE(queue.WaitingLines(), std::size_t(2));
        const TSendQueue::TDropped dropped = queue.Reset();
        QCOMPARE(dropped.Lines, std::size_t(2));
        QCOMPARE(dropped.Partly, std::size_t(1));
    }

    void queueResetDropsAndForgets() {
        TSendQueue queue;
        queue.Clock = [this] { return Now; };
        for (int i = 0; i < 6; ++i)
            queue.Push("x", true);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(queue.TakeDue());
            queue.Acknowledged();
            Now += TSendQueue::kAnswerTime;
        }
        QVERIFY(!queue.TakeDue());
        QCOMPARE(queue.Reset().Lines, std::size_t(2));
        QCOMPARE(queue.Waiting(), std::size_t(0));
        QVERIFY(!queue.NextDue());
        // Nothing counts any more: a whole allowance at once.
        for (int i = 0; i < 4; ++i)
            queue.Push("y", true);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(queue.TakeDue());
            queue.Acknowledged();
            Now += TSendQueue::kAnswerTime;
        }
    }

    // After the login (its join counts too), 12 lines in a burst reach the
    // wire at the allowed times, in order, each reported as it leaves; the
    // send timer is set for the next one.
    void burstAfterLogin() {
        auto& client = Recorded->Client;
        const TTime start = Now;
        LogIn();
        Recorded->Events.clear();
        for (const QByteArray& line : Numbered(1, 12))
            client.SendLine(line.toStdString());
        // The first at once, two more as the answer time of each passes.
        QCOMPARE(client.SendQueue.Waiting(), std::size_t(11));
        QCOMPARE(client.SendTimer->interval(), 200);
        At(start, 200);
        At(start, 400);
        QVERIFY(Gateway->WaitForReceivedSuffix("line 3\r\n"));
        QTest::qWait(20);
        QCOMPARE(WireLines(Gateway->Received()),
                 QList<QByteArray>{"/join Public Chat"} + Numbered(1, 3));
        QCOMPARE(Recorded->Events.last(), QStringLiteral("waiting 9, dropped 0"));
        QVERIFY(client.SendTimer->isActive());
        // The join leaves the window 6 s after it went.
        QCOMPARE(client.SendTimer->interval(), 5600);

        // Each of the rest at the moment the timer is set for, not before.
        for (std::size_t waiting = 9; waiting > 0; --waiting) {
            const int wait = client.SendTimer->interval();
            QVERIFY(client.SendTimer->isActive());
            const TTime due = Now + std::chrono::milliseconds(wait);
            At(due, -1);
            QCOMPARE(client.SendQueue.Waiting(), waiting);
            At(due, 0);
            QCOMPARE(client.SendQueue.Waiting(), waiting - 1);
        }
        QCOMPARE(Now - start, 18000ms);
        QVERIFY(!client.SendTimer->isActive());
        QVERIFY(Gateway->WaitForReceivedSuffix("line 12\r\n"));
        QCOMPARE(WireLines(Gateway->Received()),
                 QList<QByteArray>{"/join Public Chat"} + Numbered(1, 12));
        QStringList expected;
        for (const QByteArray& line : Numbered(1, 12))
            expected << "sent " + QString::fromLatin1(line);
        QCOMPARE(LineEvents(), expected);
        QCOMPARE(Recorded->Events.last(), QStringLiteral("waiting 0, dropped 0"));
        QVERIFY(Errors.isEmpty());
    }

    // Where the system cannot tell: the margin follows the round trips
    // seen (the least time-out of 1 s and half a trip, never below 1.5 s),
    // doubles after each stall up to its cap, and eases back a step every
    // 30 s without one. An answer later than the margin is a stall, and
    // stays out of the estimate.
    void marginFollowsTheLink_data() {
        QTest::addColumn<std::vector<TMarginStep>>("steps");
        using S = std::vector<TMarginStep>;
        // clang-format off
        QTest::newRow("nothing seen") << S{{'w', 0, 1500}};
        QTest::newRow("short round trips keep the floor") << S{{'r', 100, 1500}, {'r', 300, 1500}};
        QTest::newRow("a long round trip") << S{{'r', 600, 2100}};
        QTest::newRow("steady long round trips narrow it") << S{{'r', 600, 2100}, {'r', 600, 1800}, {'r', 600, 1572}};
        QTest::newRow("a very long first round trip") << S{{'r', 1000, 3500}};
        QTest::newRow("stalls double it up to the cap") << S{{'s', 0, 3000}, {'s', 0, 6000}, {'s', 0, 12000}, {'s', 0, 12000}};
        QTest::newRow("a stall eases back") << S{{'s', 0, 3000}, {'w', 29999, 3000}, {'w', 1, 1500}};
        QTest::newRow("stalls ease back a step at a time") << S{{'s', 0, 3000}, {'s', 0, 6000}, {'s', 0, 12000}, {'w', 30000, 6000}, {'w', 30000, 3000}, {'w', 30000, 1500}, {'w', 300000, 1500}};
        QTest::newRow("a stall after easing starts again") << S{{'s', 0, 3000}, {'w', 30000, 1500}, {'s', 0, 3000}};
        QTest::newRow("easing counts from the last stall") << S{{'s', 0, 3000}, {'w', 20000, 3000}, {'s', 0, 6000}, {'w', 20000, 6000}, {'w', 10000, 3000}};
        QTest::newRow("a late answer is a stall") << S{{'r', 100, 1500}, {'r', 4000, 3000}, {'w', 30000, 1500}, {'r', 400, 1500}};
        QTest::newRow("a doubled margin on a long trip") << S{{'r', 1400, 4900}, {'s', 0, 9800}, {'s', 0, 12000}};
        QTest::newRow("an answer within the doubled margin") << S{{'s', 0, 3000}, {'r', 1200, 8400}};
        // clang-format on
    }
    void marginFollowsTheLink() {
        QFETCH(std::vector<TMarginStep>, steps);
        TTime now = Now;
        TAckMargin margin;
        margin.Clock = [&now] { return now; };
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const TMarginStep& step = steps[i];
            if (step.Kind == 'r')
                margin.RoundTrip(std::chrono::milliseconds(step.Ms));
            else if (step.Kind == 's')
                margin.Stall();
            else
                now += std::chrono::milliseconds(step.Ms);
            QVERIFY2(
                margin.Margin().count() == step.Margin,
                qPrintable(QStringLiteral("step %1: %2 ms").arg(i).arg(margin.Margin().count())));
        }
        // A new connection has seen nothing.
        margin.Reset();
        QCOMPARE(margin.Margin(), TAckMargin::kFloor);
        QCOMPARE(margin.SmoothedRoundTrip(), std::nullopt);
    }

    // No line goes out while the one before it is unacknowledged: the
    // client looks for the acknowledgement until it comes, or, where the
    // system cannot tell, takes it as come after a while.
    void lineWaitsForItsAcknowledgement_data() {
        QTest::addColumn<bool>("systemTells");
        QTest::newRow("the system tells") << true;
        QTest::newRow("the system cannot tell") << false;
    }
    void lineWaitsForItsAcknowledgement() {
        QFETCH(bool, systemTells);
        auto& client = Recorded->Client;
        const TTime start = Now;
        LogIn();
        Gateway->ClearReceived();
        Unacknowledged = systemTells ? std::optional<std::size_t>(7) : std::nullopt;
        client.SendLine("a");
        client.SendLine("b");
        QVERIFY(Gateway->WaitForReceivedSuffix("a\r\n"));
        QTest::qWait(30);
        QCOMPARE(Gateway->Received(), QByteArray("a\r\n"));
        QCOMPARE(client.SendQueue.Waiting(), std::size_t(1));
        QVERIFY(client.SendTimer->isActive());
        if (systemTells) {
            QCOMPARE(client.SendTimer->interval(), int(TPelboBnetClient::kAckPoll.count()));
            // However long it takes.
            At(start, 60000);
            QCOMPARE(client.SendQueue.Waiting(), std::size_t(1));
            Unacknowledged = 0;
            At(start, 60000);
            At(start, 60200);
        } else {
            const int assumed = int(client.AckMargin.Margin().count());
            QCOMPARE(client.SendTimer->interval(), assumed);
            At(start, assumed - 1);
            QCOMPARE(client.SendQueue.Waiting(), std::size_t(1));
            At(start, assumed);
            QCOMPARE(client.SendQueue.Waiting(), std::size_t(1));
            At(start, assumed + 200);
        }
        QVERIFY(Gateway->WaitForReceivedSuffix("b\r\n"));
        QCOMPARE(Gateway->Received(), QByteArray("a\r\nb\r\n"));
    }

    // The round trips come from the answers known to follow a line of ours:
    // the login line after the password, the channel after the join. An
    // error in between leaves the join's time unknown, and a login told by
    // other lines gives none.
    void roundTripFromAnswers_data() {
        QTest::addColumn<QList<QByteArray>>("login");
        QTest::addColumn<QList<QByteArray>>("answer");
        QTest::addColumn<int>("smoothed");
        const QList<QByteArray> loginLine{"2010 NAME abc\r\n"};
        const QList<QByteArray> otherLines{"1018 INFO \"a\"\r\n", "1018 INFO \"b\"\r\n"};
        const QByteArray channel("1007 CHANNEL \"Public Chat\"\r\n");
        const QList<QByteArray> refused{"1019 ERROR \"That channel is full.\"\r\n", channel};
        // clang-format off
        QTest::newRow("the login line and the channel") << loginLine << QList<QByteArray>{channel} << 650;
        QTest::newRow("the login line, the join refused") << loginLine << refused << 700;
        QTest::newRow("other lines, the channel") << otherLines << QList<QByteArray>{channel} << 300;
        QTest::newRow("other lines, the join refused") << otherLines << refused << -1;
        // clang-format on
    }
    void roundTripFromAnswers() {
        QFETCH(QList<QByteArray>, login);
        QFETCH(QList<QByteArray>, answer);
        QFETCH(int, smoothed);
        auto& client = Recorded->Client;
        Unacknowledged = std::nullopt;
        ConnectToGateway();
        Now += 700ms;
        Gateway->SendSegments(login);
        QVERIFY(Gateway->WaitForReceivedSuffix(kJoin));
        Now += 300ms;
        const int reads = client.ReadCount + int(answer.size());
        Gateway->SendSegments(answer);
        QTRY_COMPARE(client.ReadCount, reads);
        const std::optional<std::chrono::milliseconds> expected =
            smoothed < 0 ? std::nullopt : std::optional(std::chrono::milliseconds(smoothed));
        QCOMPARE(client.AckMargin.SmoothedRoundTrip(), expected);
    }

    // A long round trip seen holds each line longer, where the system
    // cannot tell; the margin goes with the connection.
    void longRoundTripHoldsLinesLonger() {
        auto& client = Recorded->Client;
        const TTime start = Now;
        Unacknowledged = std::nullopt;
        LogIn();
        Gateway->ClearReceived();
        Now = start + 800ms;
        Gateway->SendSegment("1007 CHANNEL \"Public Chat\"\r\n");
        QTRY_COMPARE(client.ReadCount, 3);
        QCOMPARE(client.AckMargin.Margin(), 2800ms);
        client.SendLine("a");
        client.SendLine("b");
        // The join is taken as acknowledged by the margin too.
        At(start, 2799);
        QCOMPARE(client.SendQueue.Waiting(), std::size_t(2));
        At(start, 2800);
        QVERIFY(Gateway->WaitForReceivedSuffix("a\r\n"));
        QCOMPARE(client.SendTimer->interval(), 2800);
        At(start, 5599);
        QVERIFY(client.SendQueue.InFlightSince());
        At(start, 5600);
        QVERIFY(!client.SendQueue.InFlightSince());
        QCOMPARE(client.SendQueue.Waiting(), std::size_t(1));
        At(start, 5800);
        QVERIFY(Gateway->WaitForReceivedSuffix("a\r\nb\r\n"));
        client.Disconnect();
        QTRY_COMPARE(client.AckMargin.Margin(), TAckMargin::kFloor);
    }

    // A join whose channel does not come within the margin was held: the
    // margin widens for it once, and its late answer neither widens it
    // again nor enters the estimate.
    void overdueJoinWidensTheMargin() {
        auto& client = Recorded->Client;
        const TTime start = Now;
        Unacknowledged = std::nullopt;
        LogIn();
        client.SendLine("a");
        At(start, 1500);
        QVERIFY(client.SendQueue.InFlightSince());
        QCOMPARE(client.AckMargin.Margin(), 3000ms);
        QCOMPARE(client.SendTimer->interval(), 1500);
        At(start, 3000);
        QVERIFY(Gateway->WaitForReceivedSuffix(kJoin + "a\r\n"));
        Now = start + 3500ms;
        Gateway->SendSegment("1007 CHANNEL \"Public Chat\"\r\n");
        QTRY_COMPARE(client.ReadCount, 3);
        QCOMPARE(client.AckMargin.Margin(), 3000ms);
        QCOMPARE(client.AckMargin.SmoothedRoundTrip(), std::nullopt);
    }

    // A refusal of the flood rule shows the link held a line: the margin
    // doubles at once, for the line in flight too.
    void refusalWidensTheMargin() {
        auto& client = Recorded->Client;
        const TTime start = Now;
        LogIn();
        Gateway->ClearReceived();
        Unacknowledged = std::nullopt;
        client.SendLine("hallo");
        QVERIFY(Gateway->WaitForReceivedSuffix("hallo\r\n"));
        Gateway->SendSegment("1019 ERROR \"Your message quota has been exceeded!\"\r\n");
        QTRY_COMPARE(LineEvents(), (QStringList{"sent hallo", "refused hallo, again"}));
        QCOMPARE(client.AckMargin.Margin(), 3000ms);
        QCOMPARE(client.SendTimer->interval(), 3000);
        At(start, 2999);
        QVERIFY(client.SendQueue.InFlightSince());
        At(start, 3000);
        QVERIFY(!client.SendQueue.InFlightSince());
        QVERIFY(Errors.isEmpty());
    }

    // What the server answers right after a line, on the loopback gateway:
    // its refusal (one error after a chat line, two after a command) sends
    // the line again once the window is clear; another error does not.
    void refusedLineGoesOutAgain_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("refused");
        const QByteArray quota("1019 ERROR \"Your message quota has been exceeded!\"\r\n");
        const QByteArray unreadable("1019 ERROR \"\x01\x9c\xfe\x7f\"\r\n");
        const QByteArray quickly("1019 ERROR \"You are sending commands to PvPGN too quickly and "
                                 "risk being disconnected for flooding. Please slow down.\"\r\n");
        // clang-format off
        QTest::newRow("chat, the quota's text") << QByteArray("hallo") << quota << true;
        QTest::newRow("chat, unreadable") << QByteArray("hallo") << unreadable << true;
        QTest::newRow("a whisper to someone absent") << QByteArray("/w nobody hi") << QByteArray("1019 ERROR \"That user is not logged on.\"\r\n") << false;
        QTest::newRow("a whisper, one unreadable") << QByteArray("/w nobody hi") << unreadable << false;
        QTest::newRow("two after a command") << QByteArray("/whois x") << quota + quickly << true;
        QTest::newRow("two unreadable after a command") << QByteArray("/whois x") << unreadable + unreadable << true;
        // clang-format on
    }
    void refusedLineGoesOutAgain() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, answer);
        QFETCH(bool, refused);
        auto& client = Recorded->Client;
        const TTime start = Now;
        LogIn();
        Gateway->ClearReceived();
        Recorded->Events.clear();
        client.SendLine(line.toStdString());
        QVERIFY(Gateway->WaitForReceivedSuffix(line + "\r\n"));
        Gateway->SendSegment(answer);
        const QString sent = "sent " + QString::fromLatin1(line);
        QStringList expected{sent};
        if (refused)
            expected << "refused " + QString::fromLatin1(line) + ", again";
        QTRY_COMPARE(LineEvents(), expected);
        QTest::qWait(20);
        QCOMPARE(LineEvents(), expected);
        // Nothing goes out before the window is clear, then the line again.
        At(start, 5999);
        QCOMPARE(Gateway->Received(), line + "\r\n");
        At(start, 6000);
        if (refused) {
            QVERIFY(Gateway->WaitForReceivedSuffix(line + "\r\n" + line + "\r\n"));
            QCOMPARE(LineEvents(), expected << sent);
        } else {
            QTest::qWait(20);
            QCOMPARE(Gateway->Received(), line + "\r\n");
        }
        QVERIFY(Errors.isEmpty());
    }

    // What the system tells of a real loopback connection: bytes a peer
    // that does not read cannot take stay unacknowledged until it reads.
    void systemTellsUnacknowledgedBytes() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(socket.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket* peer = server.nextPendingConnection();
        const auto handle = std::intptr_t(socket.socketDescriptor());
        const std::optional<std::size_t> idle = NativeSocket::UnacknowledgedBytes(handle);
        if (!idle)
            QSKIP("this system does not tell");
        QCOMPARE(*idle, std::size_t(0));
        // More than the peer's buffers take.
        const QByteArray block(1 << 20, 'x');
        qint64 written = 0;
        for (int i = 0; i < 32 && socket.bytesToWrite() == 0; ++i) {
            written += socket.write(block);
            socket.flush();
        }
        QTRY_VERIFY(NativeSocket::UnacknowledgedBytes(handle).value_or(0) > 0);
        qint64 read = 0;
        while (read < written) {
            if (!peer->waitForReadyRead(100))
                socket.flush();
            read += peer->readAll().size();
        }
        QTRY_COMPARE(NativeSocket::UnacknowledgedBytes(handle).value_or(1), std::size_t(0));
        QCOMPARE(NativeSocket::UnacknowledgedBytes(-1), std::nullopt);
    }

    // Without a connection nothing goes out and nothing waits: the line is
    // done with at once, and the join only remembers its channel.
    void withoutConnectionNothingWaits() {
        auto& client = Recorded->Client;
        for (int i = 0; i < 6; ++i)
            client.SendLine("offline");
        client.JoinChannel("Elsewhere");
        QCOMPARE(Recorded->Events, QStringList(6, QStringLiteral("sent offline")));
        QCOMPARE(client.SendQueue.Waiting(), std::size_t(0));
        QVERIFY(!client.SendTimer->isActive());
    }

    // What waits goes with the connection, whoever ends it; the next
    // connection starts with a whole allowance and none of the old lines.
    void waitingLinesGoWithTheConnection_data() {
        QTest::addColumn<bool>("serverCloses");
        QTest::newRow("disconnect") << false;
        QTest::newRow("the server closes") << true;
    }
    void waitingLinesGoWithTheConnection() {
        QFETCH(bool, serverCloses);
        auto& client = Recorded->Client;
        LogIn();
        for (const QByteArray& line : Numbered(1, 7))
            client.SendLine(line.toStdString());
        // Three go out, each once the answer time of the one before is over.
        for (int i = 0; i < 2; ++i)
            At(Now, 200);
        QCOMPARE(client.SendQueue.Waiting(), std::size_t(4));
        QCOMPARE(client.SendQueue.WaitingLines(), std::size_t(4));
        Recorded->Events.clear();
        if (serverCloses)
            Gateway->CloseClient();
        else
            client.Disconnect();
        QTRY_COMPARE(Recorded->Events, (QStringList{"logout", "waiting 0, dropped 4"}));
        QVERIFY(!client.SendTimer->isActive());

        Gateway->ClearReceived();
        client.Connect();
        QVERIFY(Gateway->WaitForConnections(2));
        QVERIFY(Gateway->WaitForReceived(kPreamble.size()));
        Gateway->SendSegments({"1018 INFO \"a\"\r\n", "1018 INFO \"b\"\r\n"});
        QVERIFY(Gateway->WaitForReceivedSuffix(kJoin));
        for (const QByteArray& line : Numbered(8, 10))
            client.SendLine(line.toStdString());
        // A whole allowance: each goes as soon as the one before it is done.
        while (client.SendQueue.Waiting() > 0) {
            const TTime due = client.SendQueue.NextDue().value_or(Now);
            QVERIFY(due - Now <= 200ms);
            At(due, 0);
        }
        QVERIFY(Gateway->WaitForReceivedSuffix("line 10\r\n"));
        QCOMPARE(WireLines(Gateway->Received()),
                 QList<QByteArray>{"/join Public Chat"} + Numbered(8, 10));
        QCOMPARE(client.SendQueue.Waiting(), std::size_t(0));
    }
};

QTEST_MAIN(TestSendPacing)
#include "tst_sendpacing.moc"
