// The real window against a real server of the chat protocol, with a second
// client of the test's own in the same channel. The server's address comes
// from PELBO_REAL_SERVER; it has the accounts alice and bob (password
// "secret") and lets one client send at most 5 lines in 5 s, so the lines
// here are spaced. Only message codes, names and our own texts are checked:
// some of the server's own texts are not meant to be read.

#include "TFormHarness.h"
#include "TRawClient.h"
#include "TSlowRelay.h"

#include <QElapsedTimer>

namespace {

const QString kChannel = QStringLiteral("Pelbo Test");
const QString kPassword = QStringLiteral("secret");

QString ServerAddress() {
    return qEnvironmentVariable("PELBO_REAL_SERVER");
}

} // namespace

class TestRealServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void chatBothWays();
    void wrongPasswordLeavesNothingStuck();

private:
    void ConnectAs(TFormHarness& session, const QString& password);
    void TypeLine(TFormHarness& session, const QString& text);
    QElapsedTimer LastTyped;
    // bob, in the channel for the whole run.
    std::unique_ptr<TRawClient> Bob;
};

void TestRealServer::initTestCase() {
    if (ServerAddress().isEmpty())
        QSKIP("PELBO_REAL_SERVER is not set: the real-server test step sets it");
    Bob = std::make_unique<TRawClient>();
    QVERIFY(Bob->LogIn(ServerAddress(), "bob", "secret"));
    Bob->Send("/join " + kChannel.toLatin1());
    QVERIFY(Bob->WaitForLineStarting("1007 CHANNEL", kChannel.toLatin1()));
}

void TestRealServer::init() {
    Bob->Forget();
}

void TestRealServer::ConnectAs(TFormHarness& session, const QString& password) {
    session.ClickConnect(
        {.Account = QStringLiteral("alice"), .Password = password, .Channel = kChannel}, 6112,
        ServerAddress());
}

// Types a line into the input line and sends it with Enter, spaced like
// the raw client's lines.
void TestRealServer::TypeLine(TFormHarness& session, const QString& text) {
    if (LastTyped.isValid() && LastTyped.elapsed() < kLineSpacingMs)
        QTest::qWait(int(kLineSpacingMs - LastTyped.elapsed()));
    LastTyped.start();
    TFormHarness::Type(session.Form->MemoInput, text);
    QTest::keyClick(session.Form->MemoInput, Qt::Key_Return);
}

void TestRealServer::chatBothWays() {
    TRawClient& bob = *Bob;
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    ConnectAs(session, kPassword);
    QTRY_VERIFY_WITH_TIMEOUT(session.LogShows(QStringLiteral("*** Eingeloggt als alice")), kWaitMs);

    // The join of the chosen channel reaches the server.
    QVERIFY(bob.WaitForLineStarting("1002 JOIN alice "));
    QTRY_COMPARE_WITH_TIMEOUT(session.Members()->HeaderCaption(), kChannel, kWaitMs);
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
    QTest::qWait(kLineSpacingMs);
    TFormHarness::Type(form.MemoInput, QStringLiteral("zweites Geheimnis"));
    session.Click(form.ButtonWhisper);
    LastTyped.start();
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
// closes the connection, and the log shows the server's "Login failed.". The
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
            {.Account = QStringLiteral("alice"), .Password = password, .Channel = kChannel},
            relay.Port(), QStringLiteral("127.0.0.1"));
    };
    QElapsedTimer sinceClick;
    sinceClick.start();
    connectAs(QStringLiteral("falsch"));
    QTRY_VERIFY_WITH_TIMEOUT(!form.Client->Active() && session.StatusText() == "Timeout", kWaitMs);
    QVERIFY2(sinceClick.elapsed() < 6500, qPrintable(QString::number(sinceClick.elapsed())));
    const QStringList log = session.LogLines();
    QVERIFY2(log.filter(QStringLiteral("Eingeloggt")).isEmpty(), qPrintable(log.join('\n')));
    const qsizetype timeout = log.indexOf(QStringLiteral("*** Timeout "));
    QVERIFY2(timeout >= 0 && log.indexOf(QStringLiteral("Login failed."), timeout) > timeout,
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

QTEST_MAIN(TestRealServer)
#include "tst_realserver.moc"
