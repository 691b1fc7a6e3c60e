// The connect button when things go wrong: missing login data, a refused
// connection and its late time-out, a server change while connected, and a
// login the server refuses.

#include "TFormHarness.h"

#include <QElapsedTimer>

namespace {

const QString kTrying = QStringLiteral("*** Versuche zu verbinden .. ");

} // namespace

class TestConnectFailures : public QObject {
    Q_OBJECT
private slots:
    void missingLoginData_data();
    void missingLoginData();
    void blankPasswordIsAPassword();
    void refusedConnectionThenTimeout();
    void serverChangeWhileConnected_data();
    void serverChangeWhileConnected();
    void connectEndsAPause();
    void refusedAtOnceWhilePaused();
    void refusedLoginShowsTheServersWords_data();
    void refusedLoginShowsTheServersWords();
};

void TestConnectFailures::missingLoginData_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    // clang-format off
    QTest::newRow("no password") << "abc" << "";
    QTest::newRow("no account") << "" << "secret";
    QTest::newRow("neither") << "" << "";
    // clang-format on
}

void TestConnectFailures::missingLoginData() {
    QFETCH(QString, account);
    QFETCH(QString, password);

    TFormHarness session(kSessionSetUp);
    QVERIFY(session.Gateway.Listen());
    QStringList logWhileShown;
    session.Form->ShowMessage = [&](const QString& text, const QString& caption) {
        session.Messages << text;
        session.MessageCaptions << caption;
        logWhileShown = session.LogLines();
    };
    session.EnterLoginData({.Account = account, .Password = password});
    session.Click(session.Form->ButtonConnect);

    QCOMPARE(session.Messages,
             QStringList{QStringLiteral("Es sind noch keine Verbindungsdaten eingetragen.\n\r"
                                        "Bitte unter \"Optionen\" die Verbindungsdaten "
                                        "nachtragen!")});
    QCOMPARE(session.MessageCaptions, QStringList{kApplicationTitle});
    QCOMPARE(logWhileShown, QStringList{kTrying});
    QCOMPARE(
        session.LogLines(),
        (QStringList{kTrying, QStringLiteral("*** Fehler: Verbindungsdaten nicht korrekt .. ")}));
    QCOMPARE(session.StatusText(), QStringLiteral("offline"));
    QCOMPARE(session.StatusColor(), Colors::Red);
    // The server is taken all the same; no attempt is made.
    QCOMPARE(session.Form->Client->Host(), TGatewayFixture::Host().toStdString());
    QCOMPARE(session.Form->Client->Port(), int(session.Gateway.Port()));
    QVERIFY(!session.Gateway.WaitForClient(200));
}

void TestConnectFailures::blankPasswordIsAPassword() {
    TFormHarness session(kSessionSetUp);
    QVERIFY(session.ConnectUntilPreamble({.Password = QStringLiteral("   ")}));
    QCOMPARE(session.Gateway.Received(), QByteArray("\x03\x04"
                                                    "abc\r\n   \r\n",
                                                    12));
    QVERIFY(session.Messages.isEmpty());
}

// The time-out keeps running after the refusal, so it follows 5 s after the
// click. This test waits for it.
void TestConnectFailures::refusedConnectionThenTimeout() {
    TFormHarness session(kSessionSetUp);
    const quint16 refusing = session.Gateway.RefusingPort();
    QVERIFY(refusing != 0);
    session.EnterLoginData({}, refusing);
    QElapsedTimer sinceClick;
    sinceClick.start();
    session.Click(session.Form->ButtonConnect);

    QTRY_COMPARE(session.LastLogLine(), QStringLiteral("*** Beendet auf Grund eines Fehlers"));
    QCOMPARE(session.StatusText(), QStringLiteral("Fehler"));
    QCOMPARE(session.StatusColor(), Colors::Red);
    QVERIFY(!session.Errors.isEmpty()); // the socket layer's own report
    QVERIFY(session.Form->ButtonConnect->isVisible());

    QTRY_COMPARE_WITH_TIMEOUT(session.LastLogLine(), QStringLiteral("*** Timeout "), 8000);
    QVERIFY(sinceClick.elapsed() >= 4500);
    QCOMPARE(session.StatusText(), QStringLiteral("Timeout"));
    QCOMPARE(session.StatusColor(), Colors::Red);
    QCOMPARE(session.LogLines(),
             (QStringList{kTrying, QStringLiteral("*** Beendet auf Grund eines Fehlers"),
                          QStringLiteral("*** Timeout ")}));
}

void TestConnectFailures::serverChangeWhileConnected_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("refused");
    QTest::newRow("another host is refused") << "127.0.0.2" << true;
    QTest::newRow("the same host reconnects") << "127.0.0.1" << false;
}

// Connected but not yet logged in, the connect button still shows.
void TestConnectFailures::serverChangeWhileConnected() {
    QFETCH(QString, server);
    QFETCH(bool, refused);

    TFormHarness session(kSessionSetUp);
    QVERIFY(session.ConnectUntilPreamble());
    session.Gateway.SendSegment("1019 ERROR \"Hello\"\r\n");
    QVERIFY(session.Form->Client->Active());
    const QStringList before = session.LogLines();

    TFormHarness::TypeInto(session.Form->EditServer, server);
    session.Click(session.Form->ButtonConnect);
    if (refused) {
        QCOMPARE(session.LogLines(), before + QStringList{kTrying});
        QCOMPARE(session.Errors,
                 QStringList{QStringLiteral(
                     "Der Wert kann nicht geändert werden, während der Socket aktiv ist")});
        QVERIFY(session.Form->Client->Active());
        QCOMPARE(session.Gateway.ConnectionCount(), 1);
        QVERIFY(session.Gateway.ClientConnected());
    } else {
        QCOMPARE(session.LogLines(),
                 before + (QStringList{kTrying, QStringLiteral("*** Ausgeloggt")}));
        QVERIFY(session.Gateway.WaitForConnections(2));
        QVERIFY(session.Errors.isEmpty());
    }
}

void TestConnectFailures::connectEndsAPause() {
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    session.Click(form.ButtonChatPause);
    QVERIFY(form.Paused);

    // Ended at once; the pause bar stays until the login.
    QVERIFY(session.ConnectUntilPreamble());
    QVERIFY(!form.Paused);
    QCOMPARE(session.StatusText(), QStringLiteral("offline"));
    QVERIFY(form.PanelChatPause->isVisible());

    session.Gateway.SendSegments({"2010 NAME abc\r\n", "1018 INFO \"Welcome\"\r\n"});
    QTRY_VERIFY(form.PanelChatInput->isVisible());
    QVERIFY(!form.PanelChatPause->isVisible());
    QCOMPARE(session.StatusText(), QStringLiteral("online"));
    QCOMPARE(session.LastLogLine(), QStringLiteral("Welcome"));
}

// The refusal may come within the click itself, before the click ends the
// pause: the status word tells of the error all the same.
void TestConnectFailures::refusedAtOnceWhilePaused() {
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    session.Click(form.ButtonChatPause);
    session.EnterLoginData({}, 6112);
    // The system refuses a connection to the broadcast address at once,
    // before any packet leaves.
    TFormHarness::TypeInto(form.EditServer, QStringLiteral("255.255.255.255"));
    session.Click(form.ButtonConnect);
    QVERIFY(!form.Paused);
    QTRY_COMPARE(session.LastLogLine(), QStringLiteral("*** Beendet auf Grund eines Fehlers"));
    QCOMPARE(session.StatusText(), QStringLiteral("Fehler"));
    QCOMPARE(session.StatusColor(), Colors::Red);
    QVERIFY(form.PanelChatPause->isVisible());
}

void TestConnectFailures::refusedLoginShowsTheServersWords_data() {
    using L = QList<QByteArray>;
    QTest::addColumn<bool>("serverCloses");
    QTest::addColumn<L>("segments");
    QTest::addColumn<QStringList>("words");
    const L refused{
        "BOT or Telnet Connection from [127.0.0.1]\r\n\r\nUsername: ", "abc\r\nPassword: ",
        "\r\nLogin failed.\r\n<b>nein</b> &amp;\r\n\r\nUsername: "};
    const QStringList refusedWords{"BOT or Telnet Connection from [127.0.0.1]",
                                   "Username: abc",
                                   "Password: ",
                                   "Login failed.",
                                   "<b>nein</b> &amp;",
                                   "Username: "};
    // clang-format off
    QTest::newRow("the time-out ends the attempt") << false << refused << refusedWords;
    QTest::newRow("the server closes first") << true << refused << refusedWords;
    QTest::newRow("a banner with 2010") << false << L{"Willkommen! Dieser Server laeuft seit 2010 ohne Pause.\r\nUsername: "} << QStringList{"Willkommen! Dieser Server laeuft seit 2010 ohne Pause.", "Username: "};
    QTest::newRow("a banner with 1005") << false << L{"Willkommen\r\n", "Besucher heute: 1005 Personen\r\nUsername: "} << QStringList{"Willkommen", "Besucher heute: 1005 Personen", "Username: "};
    QTest::newRow("the echoed account 2010") << false << L{"BOT or Telnet Connection from [127.0.0.1]\r\n\r\nUsername: ", "2010\r\nPassword: ", "\r\nLogin failed.\r\n\r\nUsername: "} << QStringList{"BOT or Telnet Connection from [127.0.0.1]", "Username: 2010", "Password: ", "Login failed.", "Username: "};
    // clang-format on
}

// A server that refuses the password answers with prompts and "Login
// failed.", none of it with a message code at the start of a line (digits
// in a banner or an echoed account are no code): no login, nothing sent
// after the preamble, and once the attempt has failed the log shows what
// the server said, once, as the plain text it is, before the notices of
// the failure, in the order things happened.
void TestConnectFailures::refusedLoginShowsTheServersWords() {
    QFETCH(bool, serverCloses);
    QFETCH(QList<QByteArray>, segments);
    QFETCH(QStringList, words);
    TFormSetUp setUp = kSessionSetUp;
    setUp.TimeoutMSecs = serverCloses ? 1500 : 700;
    TFormHarness session(setUp);
    TFormMain& form = *session.Form;
    QVERIFY(session.ConnectUntilPreamble());
    session.Gateway.SendSegments(segments);
    const QString loggedOut = QStringLiteral("*** Ausgeloggt");
    const QString timeout = QStringLiteral("*** Timeout ");
    const QStringList closed = QStringList{kTrying} + words + QStringList{loggedOut};
    if (serverCloses) {
        session.Gateway.CloseClient();
        QTRY_COMPARE(session.LogLines(), closed);
        QCOMPARE(session.StatusText(), QStringLiteral("offline"));
    }
    QTRY_COMPARE(session.LogLines(), closed + QStringList{timeout});
    QCOMPARE(session.StatusText(), QStringLiteral("Timeout"));
    QCOMPARE(session.StatusColor(), Colors::Red);
    QCOMPARE(session.LineColor(int(session.LogLines().indexOf(words.last()))), Colors::Black);
    QCOMPARE(session.Gateway.Received(), QByteArray("\x03\x04"
                                                    "abc\r\nsecret\r\n"));
    QVERIFY(form.ButtonConnect->isVisible());
    QVERIFY(!form.PanelChatInput->isVisible());
    QVERIFY(session.Errors.isEmpty());
}

QTEST_MAIN(TestConnectFailures)
#include "tst_connectfailures.moc"
