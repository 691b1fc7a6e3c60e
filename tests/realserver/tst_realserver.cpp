// The real window against a real server of the chat protocol, with a second
// client of the test's own in the same channel. The server's address comes
// from PELBO_REAL_SERVER; it has the accounts alice and bob (password
// "secret") and refuses what a client sends beyond its flood allowance: the
// window paces its own lines, bob spaces his. Only message codes, names and
// our own texts are checked: some of the server's own texts are not meant
// to be read.

#include "TFormHarness.h"
#include "TLinkRelay.h"
#include "TRawClient.h"
#include "TSlowRelay.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The step may run rows of a table side by side, each in a process of its
// own with a pair of accounts of its own (PELBO_REAL_SERVER_PAIR=N: aliceN
// and bobN in the channel "Pelbo Test N"), so that none sees another's
// lines. Without it: alice and bob in "Pelbo Test".
QString Pair() {
    return qEnvironmentVariable("PELBO_REAL_SERVER_PAIR");
}
QString Alice() {
    return QStringLiteral("alice") + Pair();
}
QByteArray AliceBytes() {
    return Alice().toLatin1();
}
QString BobsName() {
    return QStringLiteral("bob") + Pair();
}
QString Channel() {
    return Pair().isEmpty() ? QStringLiteral("Pelbo Test") : QStringLiteral("Pelbo Test ") + Pair();
}
const QString kPassword = QStringLiteral("secret");
// Lines that wait for the server's allowance: the pieces of a line of 479
// characters take four of its windows, each counted 6 s from the server's
// acknowledgement.
constexpr int kPacedWaitMs = 45000;

QString ServerAddress() {
    return qEnvironmentVariable("PELBO_REAL_SERVER");
}

// The text of a talk line of alice's as bob gets it, or null.
std::optional<QByteArray> TalkOfAlice(const QByteArray& line) {
    static const QRegularExpression talk(QStringLiteral("^1005 TALK ") + Alice() +
                                             QStringLiteral(" \\S+ \"(.*)\"$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = talk.match(QString::fromLatin1(line));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLatin1();
}

// A session's refusals: the server's 1019 lines, counted on their way to
// the window's own handler.
std::shared_ptr<const int> CountErrors(TFormMain& form) {
    auto count = std::make_shared<int>(0);
    form.Client->OnDataError =
        [count, shown = form.Client->OnDataError](TPelboBnetClient* sender, std::string_view data,
                                                  std::unique_ptr<TData> lineData) {
            ++*count;
            shown(sender, data, std::move(lineData));
        };
    return count;
}

} // namespace

class TestRealServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void chatBothWays();
    void wrongPasswordLeavesNothingStuck();
    void burstReachesTheChannelThroughABadLink_data();
    void burstReachesTheChannelThroughABadLink();
    void accountNamedLikeACode_data();
    void accountNamedLikeACode();
    void heldLinesOutliveTheServer();

private:
    void ConnectAs(TFormHarness& session, const QString& password);
    void TypeLine(TFormHarness& session, const QString& text);
    // Logs alice in and waits until bob sees her in the channel.
    void JoinAlice(TFormHarness& session);
    // The server refused nothing and kept alice; then "Trennen".
    void LeaveUnrefused(TFormHarness& session, int refusals);
    // bob's talk lines of alice's, in order, once they are enough (lines
    // that wait for the window's pacing take their time).
    QList<QByteArray>
    WaitForTalkOfAlice(const std::function<bool(const QList<QByteArray>&)>& enough,
                       int timeoutMs = kPacedWaitMs);
    // bob, in the channel for the whole run.
    std::unique_ptr<TRawClient> Bob;
};

void TestRealServer::initTestCase() {
    if (ServerAddress().isEmpty())
        QSKIP("PELBO_REAL_SERVER is not set: the real-server test step sets it");
    Bob = std::make_unique<TRawClient>();
    QVERIFY(Bob->LogIn(ServerAddress(), BobsName().toLatin1(), "secret"));
    Bob->Send("/join " + Channel().toLatin1());
    QVERIFY(Bob->WaitForLineStarting("1007 CHANNEL", Channel().toLatin1()));
}

void TestRealServer::init() {
    Bob->Forget();
}

void TestRealServer::ConnectAs(TFormHarness& session, const QString& password) {
    session.ClickConnect({.Account = Alice(), .Password = password, .Channel = Channel()}, 6112,
                         ServerAddress());
}

// Types a line into the input line and sends it with Enter, as fast as a
// person may: the window paces what it sends.
void TestRealServer::TypeLine(TFormHarness& session, const QString& text) {
    TFormHarness::Type(session.Form->MemoInput, text);
    QTest::keyClick(session.Form->MemoInput, Qt::Key_Return);
}

void TestRealServer::JoinAlice(TFormHarness& session) {
    ConnectAs(session, kPassword);
    QVERIFY(Bob->WaitForLineStarting("1002 JOIN " + AliceBytes() + " "));
    QTRY_VERIFY_WITH_TIMEOUT(session.MemberNames().contains(BobsName()), kWaitMs);
}

void TestRealServer::LeaveUnrefused(TFormHarness& session, int refusals) {
    QCOMPARE(refusals, 0);
    QVERIFY(session.Form->Client->Active());
    QVERIFY(!Bob->Seen("1003 LEAVE " + AliceBytes()));
    session.Click(session.Form->ButtonDisconnect);
    QVERIFY(Bob->WaitForLineStarting("1003 LEAVE " + AliceBytes()));
}

QList<QByteArray>
TestRealServer::WaitForTalkOfAlice(const std::function<bool(const QList<QByteArray>&)>& enough,
                                   int timeoutMs) {
    QList<QByteArray> talk;
    Bob->WaitForLine(
        [&](const QByteArray&) {
            talk.clear();
            for (const QByteArray& line : std::as_const(Bob->Lines))
                if (const std::optional<QByteArray> text = TalkOfAlice(line))
                    talk << *text;
            return enough(talk);
        },
        timeoutMs);
    return talk;
}

void TestRealServer::chatBothWays() {
    TRawClient& bob = *Bob;
    TFormHarness session(kLiveSetUp);
    TFormMain& form = *session.Form;
    ConnectAs(session, kPassword);
    QTRY_VERIFY_WITH_TIMEOUT(session.LogShows(QStringLiteral("*** Eingeloggt als alice")), kWaitMs);

    // The join of the chosen channel reaches the server.
    QVERIFY(bob.WaitForLineStarting("1002 JOIN alice "));
    QTRY_COMPARE_WITH_TIMEOUT(session.Members()->HeaderCaption(), Channel(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(session.MemberNames().contains(QStringLiteral("alice")) &&
                                 session.MemberNames().contains(QStringLiteral("bob")),
                             kWaitMs);
    for (int i = 0; i < session.Members()->RowCount(); ++i)
        QVERIFY(!session.Members()->RowIcon(i).isNull());
    QCOMPARE(session.StatusText(), QStringLiteral("online"));
    QVERIFY(form.PanelChatInput->isVisible());

    // A typed line reaches bob with its text, and bob's line shows.
    TypeLine(session, QStringLiteral("Hallo Bob, grüß dich"));
    QVERIFY(bob.WaitForLineStarting("1005 TALK alice ", "\"Hallo Bob, gr\xfc\xdf dich\""));
    QVERIFY(session.LogShows(QStringLiteral("<alice> Hallo Bob, grüß dich")));
    bob.Send("Hallo Alice");
    QTRY_VERIFY_WITH_TIMEOUT(session.LogShows(QStringLiteral("<bob> Hallo Alice")), kWaitMs);

    // Whispers: typed as a command, sent with the whisper button, and bob's.
    TypeLine(session, QStringLiteral("/w bob erstes Geheimnis"));
    QVERIFY(bob.WaitForLineStarting("1004 WHISPER alice ", "\"erstes Geheimnis\""));
    session.SelectMember(QStringLiteral("bob"));
    QTRY_VERIFY(form.ButtonWhisper->isEnabled());
    TFormHarness::Type(form.MemoInput, QStringLiteral("zweites Geheimnis"));
    session.Click(form.ButtonWhisper);
    QVERIFY(bob.WaitForLineStarting("1004 WHISPER alice ", "\"zweites Geheimnis\""));
    bob.Send("/w alice Antwort von Bob");
    QTRY_VERIFY_WITH_TIMEOUT(session.LogShows(QStringLiteral("==> bob flüstert: Antwort von Bob")),
                             kWaitMs);

    // Emotes both ways.
    TypeLine(session, QStringLiteral("/me winkt"));
    QVERIFY(bob.WaitForLineStarting("1023 EMOTE alice ", "\"winkt\""));
    bob.Send("/me nickt");
    QTRY_VERIFY_WITH_TIMEOUT(session.LogShows(QStringLiteral("*** bob nickt ***")), kWaitMs);

    // "Trennen": bob sees alice leave.
    session.Click(form.ButtonDisconnect);
    QVERIFY(bob.WaitForLineStarting("1003 LEAVE alice"));
    QVERIFY(session.LogShows(QStringLiteral("*** Ausgeloggt")));
    QVERIFY(form.ButtonConnect->isVisible());
}

// A wrong password logs nobody in: the channel sees no join, the time-out
// closes the connection, and the log shows the server's "Login failed."
// before the notices of the end, as things happened. The
// next attempt with the right password logs in once. Both through a relay
// that hands the server's answers on in small pieces: the window meets them
// in many receive events, as over a slow network.
void TestRealServer::wrongPasswordLeavesNothingStuck() {
    TRawClient& bob = *Bob;
    TSlowRelay relay;
    QVERIFY(relay.Listen(ServerAddress()));
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    const auto connectAs = [&](const QString& password) {
        session.ClickConnect(
            {.Account = QStringLiteral("alice"), .Password = password, .Channel = Channel()},
            relay.Port(), QStringLiteral("127.0.0.1"));
    };
    QElapsedTimer sinceClick;
    sinceClick.start();
    connectAs(QStringLiteral("falsch"));
    QTRY_VERIFY_WITH_TIMEOUT(!form.Client->Active() && session.StatusText() == "Timeout", kWaitMs);
    QVERIFY2(sinceClick.elapsed() < 6500, qPrintable(QString::number(sinceClick.elapsed())));
    const QStringList log = session.LogLines();
    QVERIFY2(log.filter(QStringLiteral("Eingeloggt")).isEmpty(), qPrintable(log.join('\n')));
    const qsizetype failed = log.indexOf(QStringLiteral("Login failed."));
    const qsizetype loggedOut = log.indexOf(QStringLiteral("*** Ausgeloggt"), failed);
    QVERIFY2(failed >= 0 && loggedOut > failed &&
                 log.indexOf(QStringLiteral("*** Timeout "), loggedOut) > loggedOut,
             qPrintable(log.join('\n')));
    QCOMPARE(log.count(QStringLiteral("Login failed.")), 1);
    QVERIFY(form.ButtonConnect->isVisible());
    QVERIFY(!form.PanelChatInput->isVisible());
    QVERIFY(!bob.Seen("1002 JOIN alice"));

    const int before = session.LineCount();
    connectAs(kPassword);
    QVERIFY(bob.WaitForLineStarting("1002 JOIN alice "));
    QTRY_VERIFY_WITH_TIMEOUT(session.LogShows(QStringLiteral("*** Eingeloggt als alice")), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(session.MemberNames().contains(QStringLiteral("bob")), kWaitMs);
    QTest::qWait(500); // a second login would have come by now
    const QStringList second = session.Tail(session.LineCount() - before);
    QCOMPARE(second.count(QStringLiteral("*** Eingeloggt als alice")), 1);
    QVERIFY(second.filter(QStringLiteral("Login failed.")).isEmpty());
    QCOMPARE(
        std::count_if(bob.Lines.begin(), bob.Lines.end(),
                      [](const QByteArray& line) { return line.startsWith("1002 JOIN alice "); }),
        1);
    session.Click(form.ButtonDisconnect);
    QVERIFY(bob.WaitForLineStarting("1003 LEAVE alice"));
}

// 12 lines typed in a burst, as when pasting line by line, and a line of
// 479 characters, which goes in pieces: straight to the server, or through a link
// that stalls for 3 s in the middle of the burst, or that delays each piece
// by 50 to 550 ms: every line reaches bob whole and in order, with no
// refusal and no disconnect. The time the burst took is printed, beside
// the same without a relay. Where the window cannot see the stall (the
// relay acknowledges what it holds), the server refuses lines: the window
// tells its refusals and sends them again, and still every line reaches
// bob whole and in order.
void TestRealServer::burstReachesTheChannelThroughABadLink_data() {
    QTest::addColumn<bool>("relayed");
    QTest::addColumn<bool>("blind");
    QTest::addColumn<int>("minDelayMs");
    QTest::addColumn<int>("maxDelayMs");
    QTest::addColumn<int>("stallMs");
    QTest::newRow("no relay") << false << false << 0 << 0 << 0;
    QTest::newRow("a stall of 3 s") << true << false << 0 << 0 << 3000;
    QTest::newRow("50 to 550 ms a piece") << true << false << 50 << 550 << 0;
    QTest::newRow("a stall the window cannot see") << true << true << 0 << 0 << 3000;
}

void TestRealServer::burstReachesTheChannelThroughABadLink() {
    if (qEnvironmentVariableIsSet("PELBO_REAL_SERVER_LINK_APART") && Pair().isEmpty())
        QSKIP("each row runs in a process of its own, beside the others");
    QFETCH(bool, relayed);
    QFETCH(bool, blind);
    QFETCH(int, minDelayMs);
    QFETCH(int, maxDelayMs);
    QFETCH(int, stallMs);
    constexpr quint32 kSeed = 2027;
    TLinkRelay relay(minDelayMs, maxDelayMs, kSeed);
    QVERIFY(relay.Listen(ServerAddress()));
    TFormHarness session(kLiveSetUp);
    TFormMain& form = *session.Form;
    if (relayed && !blind) {
        // What the relay holds the server does not have yet. On loopback
        // the window's own socket hands its bytes on at once, also where
        // the system cannot tell.
        form.Client->Unacknowledged = [&]() -> std::optional<std::size_t> {
            return form.Client->UnacknowledgedBytes().value_or(0) + relay.Unacknowledged();
        };
    }
    if (relayed) {
        session.ClickConnect({.Account = Alice(), .Password = kPassword, .Channel = Channel()},
                             relay.Port(), QStringLiteral("127.0.0.1"));
        QVERIFY(Bob->WaitForLineStarting("1002 JOIN " + AliceBytes() + " "));
        QTRY_VERIFY_WITH_TIMEOUT(session.MemberNames().contains(BobsName()), kWaitMs);
    } else {
        JoinAlice(session);
    }
    const auto errors = CountErrors(form);
    QList<qint64> sentAt;
    QElapsedTimer burst;
    form.Client->OnLineSent = [&, shown = form.Client->OnLineSent](TPelboBnetClient* sender,
                                                                   std::string_view line) {
        sentAt << burst.elapsed();
        // In the middle of the burst.
        if (sentAt.size() == 5 && stallMs > 0)
            relay.Stall(stallMs);
        shown(sender, line);
    };
    QList<QByteArray> typed;
    burst.start();
    for (int i = 1; i <= 12; ++i) {
        typed << "Zeile " + QByteArray::number(i) + " von 12";
        TypeLine(session, QString::fromLatin1(typed.last()));
    }
    QByteArray text;
    for (int i = 0; text.size() < 479; ++i)
        text += "Wort" + QByteArray::number(i) + " ";
    text.truncate(478);
    text += "!";
    form.MemoInput->insertPlainText(QString::fromLatin1(text));
    QTest::keyClick(form.MemoInput, Qt::Key_Return);
    const QList<QByteArray> talk = WaitForTalkOfAlice(
        [&](const QList<QByteArray>& talk) {
            return talk.size() > 12 && talk.mid(12).join().size() >= text.size();
        },
        3 * kPacedWaitMs);
    QCOMPARE(talk.mid(0, 12), typed);
    QCOMPARE(talk.mid(12).join(), text);
    QVERIFY(talk.size() - 12 >= 3);
    // Nothing is left waiting once all has come.
    QVERIFY(!form.PanelStatus2->Caption().contains(QLatin1String("warten")));
    QStringList times;
    for (const qint64 ms : std::as_const(sentAt))
        times << QString::number(ms);
    const QStringList refused = session.LogLines().filter(QStringLiteral("abgewiesen"));
    qInfo().noquote() << QStringLiteral("%1: 12 lines and 479 characters (%2 pieces) with bob "
                                        "after %3 ms, %4 refused; sent at %5 ms")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .arg(talk.size() - 12)
                             .arg(burst.elapsed())
                             .arg(refused.size())
                             .arg(times.join(QLatin1Char(' ')));
    if (blind) {
        // Each refusal told, next to the line, and none given up.
        QVERIFY(*errors > 0);
        QCOMPARE(refused.size(), refused.filter(QStringLiteral("wird erneut gesendet")).size());
        QVERIFY(refused.size() > 0);
        QVERIFY(form.Client->Active());
        session.Click(form.ButtonDisconnect);
        QVERIFY(Bob->WaitForLineStarting("1003 LEAVE " + AliceBytes()));
        return;
    }
    QVERIFY2(refused.isEmpty(), qPrintable(refused.join(QLatin1Char('\n'))));
    LeaveUnrefused(session, *errors);
}

void TestRealServer::accountNamedLikeACode_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << QStringLiteral("falsch");
    QTest::newRow("right password") << kPassword;
}

// An account named like a message code, "2010": the server echoes it after
// its prompt ("Username: 2010"), which is no login line. A wrong password
// logs nobody in (the time-out, "Login failed." shown); the right one logs
// in once, under that name.
void TestRealServer::accountNamedLikeACode() {
    QFETCH(QString, password);
    const bool right = password == kPassword;
    TRawClient& bob = *Bob;
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    session.ClickConnect(
        {.Account = QStringLiteral("2010"), .Password = password, .Channel = Channel()}, 6112,
        ServerAddress());
    if (right) {
        QVERIFY(bob.WaitForLineStarting("1002 JOIN 2010 "));
        QTRY_VERIFY_WITH_TIMEOUT(session.MemberNames().contains(QStringLiteral("bob")), kWaitMs);
        QTest::qWait(500); // a second login would have come by now
        QCOMPARE(session.LogLines().count(QStringLiteral("*** Eingeloggt als 2010")), 1);
        QVERIFY(session.LogLines().filter(QStringLiteral("Login failed.")).isEmpty());
        session.Click(form.ButtonDisconnect);
        QVERIFY(bob.WaitForLineStarting("1003 LEAVE 2010"));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!form.Client->Active() && session.StatusText() == "Timeout", kWaitMs);
    const QStringList log = session.LogLines();
    QVERIFY2(log.filter(QStringLiteral("Eingeloggt")).isEmpty(), qPrintable(log.join('\n')));
    const qsizetype failed = log.indexOf(QStringLiteral("Login failed."));
    QVERIFY2(failed >= 0 && log.indexOf(QStringLiteral("*** Ausgeloggt"), failed) > failed,
             qPrintable(log.join('\n')));
    QVERIFY(!form.PanelChatInput->isVisible());
    QTest::qWait(200);
    QVERIFY(!bob.Seen("1002 JOIN 2010"));
}

// Paused, with lines from bob held, the server goes away: nothing is lost.
// When the pause ends the held lines come first, in order, then the notice
// of the end. The server's end is a relay closing its side, as a server
// that goes away closes the window's connection after its last lines.
void TestRealServer::heldLinesOutliveTheServer() {
    TRawClient& bob = *Bob;
    TSlowRelay relay;
    QVERIFY(relay.Listen(ServerAddress()));
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    session.ClickConnect(
        {.Account = QStringLiteral("alice"), .Password = kPassword, .Channel = Channel()},
        relay.Port(), QStringLiteral("127.0.0.1"));
    QVERIFY(bob.WaitForLineStarting("1002 JOIN alice "));
    QTRY_VERIFY_WITH_TIMEOUT(session.MemberNames().contains(QStringLiteral("bob")), kWaitMs);
    session.Click(form.ButtonChatPause);
    const int before = session.LineCount();

    bob.Send("Hallo Alice, bist du da?");
    QTest::qWait(1500); // bob spaces his lines
    bob.Send("/w alice nur fuer dich");
    const auto held = [&](const QByteArray& start) {
        for (const auto& line : form.Client->LineQueue)
            if (line.Text.starts_with(std::string_view(start.constData(), start.size())))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(held("1005 TALK bob ") && held("1004 WHISPER bob "), kWaitMs);
    relay.CloseServerSides();
    QVERIFY(bob.WaitForLineStarting("1003 LEAVE alice"));
    QTRY_VERIFY_WITH_TIMEOUT(!form.Client->Active(), kWaitMs);
    QCOMPARE(session.LineCount(), before);
    QCOMPARE(session.StatusText(), QStringLiteral("offline"));

    session.Click(form.ButtonChatPause);
    const QStringList shown = session.Tail(session.LineCount() - before);
    const qsizetype talk = shown.indexOf(QStringLiteral("<bob> Hallo Alice, bist du da?"));
    const qsizetype whisper = shown.indexOf(QStringLiteral("==> bob flüstert: nur fuer dich"));
    QVERIFY2(talk >= 0 && whisper > talk, qPrintable(shown.join('\n')));
    QCOMPARE(shown.last(), QStringLiteral("*** Ausgeloggt"));
    QCOMPARE(shown.count(QStringLiteral("*** Ausgeloggt")), 1);
    QVERIFY(form.Client->LineQueue.empty());
    QVERIFY(session.Errors.isEmpty());
}

QTEST_MAIN(TestRealServer)
#include "tst_realserver.moc"
