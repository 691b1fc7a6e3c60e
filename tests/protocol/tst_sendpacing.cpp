// What the client sends, paced to the server's flood allowance: the queue on
// its own with a clock of the test's, then the client over the loopback
// gateway, whose bytes show what went out when.

#include "BnetProtocol.h"
#include "ClientHarness.h"
#include "TPelboBnetClientTestAccess.h"
#include "TSendQueue.h"

#include <QTimer>
#include <chrono>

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

Q_DECLARE_METATYPE(std::vector<TPush>)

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
        client.OnSendQueueChange = [this](TPelboBnetClient* sender, std::size_t dropped) {
            Recorded->Events << QStringLiteral("waiting %1, dropped %2")
                                    .arg(sender->SendQueue.Waiting())
                                    .arg(dropped);
        };
    }
    // Moves the clock on to ms after the start and lets the send timer tick.
    void At(TTime start, int ms) {
        Now = start + std::chrono::milliseconds(ms);
        TPelboBnetClientTestAccess::SendDue(Recorded->Client);
    }

private slots:
    void init() {
        InitClient();
        RecordSending();
    }
    void cleanup() { CleanupClient(); }

    // Each line goes out the moment it fits: fewer than 5 units in the last
    // 5 s and the margin (5.5 s), this line included.
    void queueSendsAtTheAllowedTimes_data() {
        QTest::addColumn<std::vector<TPush>>("pushes");
        QTest::addColumn<QList<int>>("sentAt");
        const auto lines = [](int count, const std::string& text, int at = 0) {
            return std::vector<TPush>(std::size_t(count), TPush{at, text});
        };
        const std::string twoUnits(41, 'x');
        std::vector<TPush> mixed{{0, twoUnits}, {0, "a"}, {0, "b"}, {0, twoUnits}};
        std::vector<TPush> later{{0, "a"}};
        for (const TPush& push : lines(4, "b", 3000))
            later.push_back(push);
        // clang-format off
        QTest::newRow("a burst of 12 short lines") << lines(12, "hallo") << QList<int>{0, 0, 0, 0, 5500, 5500, 5500, 5500, 11000, 11000, 11000, 11000};
        QTest::newRow("pieces of 4 units go one by one") << lines(3, std::string(160, 'x')) << QList<int>{0, 5500, 11000};
        QTest::newRow("lines of 2 units go two by two") << lines(5, twoUnits) << QList<int>{0, 0, 5500, 5500, 11000};
        QTest::newRow("a line waits for as many units as it needs") << mixed << QList<int>{0, 0, 0, 5500};
        QTest::newRow("an emote counts twice") << lines(3, "/me winkt") << QList<int>{0, 0, 5500};
        // The oldest line leaves the window first, and frees its units alone.
        QTest::newRow("lines counted at different times") << later << QList<int>{0, 3000, 3000, 3000, 5500};
        // Sent as typed, a line that alone reaches the limit waits until
        // nothing counts, and the next one until it no longer counts.
        QTest::newRow("a line beyond the limit goes alone") << std::vector<TPush>{{0, "a"}, {0, std::string(161, 'x')}, {0, "b"}} << QList<int>{0, 5500, 11000};
        // clang-format on
    }
    void queueSendsAtTheAllowedTimes() {
        QFETCH(std::vector<TPush>, pushes);
        QFETCH(QList<int>, sentAt);
        TSendQueue queue;
        const TTime start = Now;
        queue.Clock = [this] { return Now; };
        QList<int> times;
        QList<int> order;
        std::size_t next = 0;
        for (;;) {
            const std::optional<TTime> due = queue.NextDue();
            const std::optional<TTime> push =
                next < pushes.size()
                    ? std::optional(start + std::chrono::milliseconds(pushes[next].At))
                    : std::nullopt;
            if (!due && !push)
                break;
            const TTime then = due && (!push || *due < *push) ? *due : *push;
            if (then > Now) {
                // Not a moment earlier.
                Now = then - 1ms;
                QVERIFY(!queue.TakeDue());
            }
            Now = then;
            for (;
                 next < pushes.size() && start + std::chrono::milliseconds(pushes[next].At) <= Now;
                 ++next)
                queue.Push(pushes[next].Text + "#" + std::to_string(next), true);
            while (const std::optional<TSendQueue::TLine> line = queue.TakeDue()) {
                times << int((Now - start) / 1ms);
                order << std::stoi(line->Text.substr(line->Text.find('#') + 1));
            }
        }
        QCOMPARE(times, sentAt);
        QList<int> inOrder;
        for (int i = 0; i < int(pushes.size()); ++i)
            inOrder << i;
        QCOMPARE(order, inOrder);
    }

    void queueResetDropsAndForgets() {
        TSendQueue queue;
        queue.Clock = [this] { return Now; };
        for (int i = 0; i < 6; ++i)
            queue.Push("x", true);
        for (int i = 0; i < 4; ++i)
            QVERIFY(queue.TakeDue());
        QVERIFY(!queue.TakeDue());
        QCOMPARE(queue.Reset(), std::size_t(2));
        QCOMPARE(queue.Waiting(), std::size_t(0));
        QVERIFY(!queue.NextDue());
        // Nothing counts any more: a whole allowance at once.
        for (int i = 0; i < 4; ++i)
            queue.Push("y", true);
        for (int i = 0; i < 4; ++i)
            QVERIFY(queue.TakeDue());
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
        QVERIFY(Gateway->WaitForReceivedSuffix("line 3\r\n"));
        QTest::qWait(20);
        QCOMPARE(WireLines(Gateway->Received()),
                 QList<QByteArray>{"/join Public Chat"} + Numbered(1, 3));
        QCOMPARE(Recorded->Events.mid(0, 3),
                 (QStringList{"sent line 1", "sent line 2", "sent line 3"}));
        QCOMPARE(Recorded->Events.last(), QStringLiteral("waiting 9, dropped 0"));
        QCOMPARE(client.SendQueue.Waiting(), std::size_t(9));
        QVERIFY(client.SendTimer->isActive());
        QCOMPARE(client.SendTimer->interval(), 5500);

        At(start, 5499);
        QCOMPARE(client.SendQueue.Waiting(), std::size_t(9));
        At(start, 5500);
        QCOMPARE(client.SendQueue.Waiting(), std::size_t(5));
        QCOMPARE(client.SendTimer->interval(), 5500);
        At(start, 10999);
        QCOMPARE(client.SendQueue.Waiting(), std::size_t(5));
        At(start, 11000);
        At(start, 16500);
        QCOMPARE(client.SendQueue.Waiting(), std::size_t(0));
        QVERIFY(!client.SendTimer->isActive());
        QVERIFY(Gateway->WaitForReceivedSuffix("line 12\r\n"));
        QCOMPARE(WireLines(Gateway->Received()),
                 QList<QByteArray>{"/join Public Chat"} + Numbered(1, 12));
        QStringList sent;
        for (const QString& event : std::as_const(Recorded->Events))
            if (event.startsWith(QLatin1String("sent ")))
                sent << event;
        QStringList expected;
        for (const QByteArray& line : Numbered(1, 12))
            expected << "sent " + QString::fromLatin1(line);
        QCOMPARE(sent, expected);
        QCOMPARE(Recorded->Events.last(), QStringLiteral("waiting 0, dropped 0"));
        QVERIFY(Errors.isEmpty());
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
        QCOMPARE(client.SendQueue.Waiting(), std::size_t(4));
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
        QVERIFY(Gateway->WaitForReceivedSuffix("line 10\r\n"));
        QCOMPARE(WireLines(Gateway->Received()),
                 QList<QByteArray>{"/join Public Chat"} + Numbered(8, 10));
        QCOMPARE(client.SendQueue.Waiting(), std::size_t(0));
    }
};

QTEST_MAIN(TestSendPacing)
#include "tst_sendpacing.moc"
