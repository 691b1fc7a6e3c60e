// What the user types, paced to the server's flood allowance, in the real
// window against the loopback gateway: lines that wait are echoed when they
// go out, the help line says how many wait, long lines go out in pieces,
// and what still waits when the connection ends is dropped and counted.
// The send queue runs on the harness's clock, so nothing here waits.

#include "TFormHarness.h"

namespace {

using namespace std::chrono_literals;

const QString kAccount = QStringLiteral("abc");

QString Echo(const QString& text) {
    return QStringLiteral("<") + kAccount + QStringLiteral("> ") + text;
}

QString Waiting(int lines) {
    return QStringLiteral("%1 Zeile(n) warten auf den Versand").arg(lines);
}

// The wire lines (without CR LF) in bytes that the client sent.
QStringList SentLines(const QByteArray& bytes) {
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n'))
        if (line.endsWith('\r'))
            lines << QString::fromLatin1(line.chopped(1));
    return lines;
}

// 479 characters of words with single blanks, as a person types them.
QString LongText() {
    QString text;
    for (int i = 0; text.size() < 479; ++i)
        text += QStringLiteral("Wort%1 ").arg(i * 7 % 1000);
    text.truncate(478);
    return text + QLatin1Char('x');
}

// Pastes the text but its last character, types that, and sends with Enter.
void Enter(TFormHarness& session, const QString& text) {
    session.Form->MemoInput->insertPlainText(text.chopped(1));
    QTest::keyClicks(session.Form->MemoInput, text.right(1));
    QTest::keyClick(session.Form->MemoInput, Qt::Key_Return);
}

} // namespace

class TestTypedPacing : public QObject {
    Q_OBJECT
private slots:
    void burstIsEchoedAsItGoesOut();
    void longLinesGoOutInPieces_data();
    void longLinesGoOutInPieces();
    void waitingLinesGoWithTheConnection_data();
    void waitingLinesGoWithTheConnection();
    void rotationComesBackWhenNothingWaits();
    void unsentLinesCountAsTyped_data();
    void unsentLinesCountAsTyped();
    void refusedLineIsSaidSo();
};

// 12 lines typed in a burst: the join and three lines fill the allowance,
// the rest wait. Each is echoed, stamped, when it goes out; the history
// takes them as they are typed.
void TestTypedPacing::burstIsEchoedAsItGoesOut() {
    TFormHarness session;
    QVERIFY(session.LogIn({.Account = kAccount}));
    TFormMain& form = *session.Form;
    session.Gateway.ClearReceived();
    const int before = session.LineCount();
    QStringList typed;
    for (int i = 1; i <= 12; ++i) {
        typed << QStringLiteral("Zeile %1").arg(i);
        Enter(session, typed.last());
    }
    session.PassAnswerTimes();
    const QString at0 = QStringLiteral("[13:04:05]  ");
    QTRY_COMPARE(SentLines(session.Gateway.Received()), typed.mid(0, 3));
    QCOMPARE(session.LogLines().mid(before),
             (QStringList{at0 + Echo(typed[0]), at0 + Echo(typed[1]), at0 + Echo(typed[2])}));
    QCOMPARE(form.PanelStatus2->Caption(), Waiting(9));
    QCOMPARE(form.ComboInput->itemText(1), typed.last());

    // 6 s after the first the next four go out, stamped with that time.
    session.ClockMSecs += 5500;
    session.PassSendTime(5400ms);
    session.PassAnswerTimes();
    QTRY_COMPARE(SentLines(session.Gateway.Received()), typed.mid(0, 7));
    const QString at5 = QStringLiteral("[13:04:10]  ");
    QCOMPARE(session.LogLines().mid(before + 3),
             (QStringList{at5 + Echo(typed[3]), at5 + Echo(typed[4]), at5 + Echo(typed[5]),
                          at5 + Echo(typed[6])}));
    QCOMPARE(form.PanelStatus2->Caption(), Waiting(5));

    session.SendWaitingLines();
    QTRY_COMPARE(SentLines(session.Gateway.Received()), typed);
    QStringList echoes = session.LogLines().mid(before);
    QCOMPARE(echoes.size(), 12);
    for (int i = 0; i < 12; ++i)
        QVERIFY2(echoes[i].endsWith(Echo(typed[i])), qPrintable(echoes[i]));
    QCOMPARE(form.PanelStatus2->Caption(), TFormMain::HelpTexts().at(2));
}

// A typed line of 479 characters goes out in pieces of at most 160 that
// join back to the text; whispers and emotes keep their prefix on every
// piece. Only chat is echoed, piece by piece; the history keeps the whole.
void TestTypedPacing::longLinesGoOutInPieces_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("prefix");
    // clang-format off
    QTest::newRow("chat") << "enter" << "";
    QTest::newRow("whisper typed") << "enter:/w friend " << "/w friend ";
    QTest::newRow("whisper button") << "whisper" << "/w friend ";
    QTest::newRow("emote") << "enter:/me " << "/me ";
    QTest::newRow("emote, long form") << "enter:/emote " << "/emote ";
    // clang-format on
}

void TestTypedPacing::longLinesGoOutInPieces() {
    QFETCH(QString, how);
    QFETCH(QString, prefix);
    TFormHarness session(kSessionSetUp);
    QVERIFY(session.LogInWithMembers({QStringLiteral("friend")}));
    TFormMain& form = *session.Form;
    session.Gateway.ClearReceived();
    const int before = session.LineCount();
    const QString text = LongText();
    QCOMPARE(text.size(), 479);
    QString input;
    if (how == QLatin1String("whisper")) {
        session.SelectMember(QStringLiteral("friend"));
        form.MemoInput->insertPlainText(text);
        session.Click(form.ButtonWhisper);
        input = prefix + text;
    } else {
        input = how.section(QLatin1Char(':'), 1) + text;
        Enter(session, input);
    }
    // The first piece waits for the join to leave the window: with it, it
    // would reach the limit.
    QVERIFY(
        form.PanelStatus2->Caption().endsWith(QLatin1String(" Zeile(n) warten auf den Versand")));
    session.SendWaitingLines();

    QTRY_VERIFY(session.Gateway.Received().endsWith(QByteArray(text.right(5).toLatin1() + "\r\n")));
    const QStringList pieces = SentLines(session.Gateway.Received());
    QVERIFY2(pieces.size() >= 3, qPrintable(pieces.join(QLatin1Char('|'))));
    QString joined;
    QStringList echoes;
    for (const QString& piece : pieces) {
        QVERIFY2(piece.size() <= 160 && piece.startsWith(prefix), qPrintable(piece));
        QVERIFY(Bnet::LineUnits(piece.toStdString()) < Bnet::kQuotaUnits);
        joined += piece.mid(prefix.size());
        echoes << Echo(piece);
    }
    QCOMPARE(joined, text);
    QCOMPARE(session.LogLines().mid(before), prefix.isEmpty() ? echoes : QStringList{});
    // Sent with Enter, the input moves to entry 1; with the button it stays at 0.
    QCOMPARE(form.ComboInput->itemText(how == QLatin1String("whisper") ? 0 : 1), input);
    QCOMPARE(form.PanelStatus2->Caption(), TFormMain::HelpTexts().at(2));
}

// "Trennen", or the server's close, with lines still waiting: they are
// dropped, the log says how many, and none of them goes out later.
void TestTypedPacing::waitingLinesGoWithTheConnection_data() {
    QTest::addColumn<bool>("serverCloses");
    QTest::newRow("Trennen") << false;
    QTest::newRow("the server closes") << true;
}

void TestTypedPacing::waitingLinesGoWithTheConnection() {
    QFETCH(bool, serverCloses);
    TFormHarness session(kSessionSetUp);
    QVERIFY(session.LogIn({.Account = kAccount}));
    TFormMain& form = *session.Form;
    session.Gateway.ClearReceived();
    for (int i = 1; i <= 7; ++i)
        Enter(session, QStringLiteral("Zeile %1").arg(i));
    session.PassAnswerTimes();
    QCOMPARE(form.PanelStatus2->Caption(), Waiting(4));
    const int before = session.LineCount();
    if (serverCloses)
        session.Gateway.CloseClient();
    else
        session.Click(form.ButtonDisconnect);
    QTRY_VERIFY(!form.Client->Active());
    QCOMPARE(session.LogLines().mid(before),
             (QStringList{"*** Ausgeloggt", "*** 4 Zeile(n) nicht gesendet"}));
    QCOMPARE(form.PanelStatus2->Caption(), TFormMain::HelpTexts().at(2));

    session.Gateway.ClearReceived();
    QVERIFY(session.LogIn({.Account = kAccount}));
    session.PassSendTime(1min);
    QTest::qWait(50);
    QCOMPARE(SentLines(session.Gateway.Received().mid(
                 qsizetype(Bnet::LoginPreamble("abc", "secret").size()))),
             QStringList{"/join Public Chat"});
    QCOMPARE(session.LogLines().filter(QStringLiteral("> Zeile")).size(), 3);
}

// While lines wait the rotation goes on unseen; the text it has reached
// shows once nothing waits any more.
void TestTypedPacing::rotationComesBackWhenNothingWaits() {
    TFormHarness session(kSessionSetUp);
    QVERIFY(session.LogIn({.Account = kAccount}));
    TFormMain& form = *session.Form;
    for (int i = 1; i <= 5; ++i)
        Enter(session, QStringLiteral("Zeile %1").arg(i));
    session.PassAnswerTimes();
    QCOMPARE(form.PanelStatus2->Caption(), Waiting(2));
    form.TimerHelpTimer(form.TimerHelp);
    QCOMPARE(form.PanelStatus2->Caption(), Waiting(2));
    QCOMPARE(form.TimerHelp->Tag, 1);
    session.PassSendTime(5400ms);
    session.PassAnswerTimes();
    QCOMPARE(form.PanelStatus2->Caption(), TFormMain::HelpTexts().at(0));
    form.TimerHelpTimer(form.TimerHelp);
    QCOMPARE(form.PanelStatus2->Caption(), TFormMain::HelpTexts().at(1));
}

// "Trennen" counts the lines as typed, however many pieces of a long line
// still wait, and says when one reached the channel only in part.
void TestTypedPacing::unsentLinesCountAsTyped_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("firstPieceOut");
    QTest::addColumn<QString>("waiting");
    QTest::addColumn<QString>("notice");
    const QString long1000 = LongText().repeated(3).left(1000);
    // clang-format off
    QTest::newRow("a long line, one piece out") << QStringList{long1000} << true << Waiting(1) << "*** 1 Zeile(n) nicht gesendet, davon 1 nur zum Teil";
    QTest::newRow("a long line and two behind it") << QStringList{long1000, "a", "b"} << true << Waiting(3) << "*** 3 Zeile(n) nicht gesendet, davon 1 nur zum Teil";
    QTest::newRow("a long line, nothing of it out") << QStringList{long1000} << false << Waiting(1) << "*** 1 Zeile(n) nicht gesendet";
    // clang-format on
}

void TestTypedPacing::unsentLinesCountAsTyped() {
    QFETCH(QStringList, typed);
    QFETCH(bool, firstPieceOut);
    QFETCH(QString, waiting);
    QFETCH(QString, notice);
    TFormHarness session(kSessionSetUp);
    QVERIFY(session.LogIn({.Account = kAccount}));
    TFormMain& form = *session.Form;
    session.Gateway.ClearReceived();
    for (const QString& text : typed)
        Enter(session, text);
    if (firstPieceOut) {
        // The first piece waits for the join to leave the window.
        session.PassSendTime(6s);
        session.PassAnswerTimes();
        QTRY_COMPARE(SentLines(session.Gateway.Received()).size(), 1);
    }
    QCOMPARE(form.PanelStatus2->Caption(), waiting);
    const int before = session.LineCount();
    session.Click(form.ButtonDisconnect);
    QCOMPARE(session.LogLines().mid(before), (QStringList{"*** Ausgeloggt", notice}));
}

// A line the server refused: the log says so right after its echo, and it
// is echoed again when it goes out again, once the server's window is clear.
void TestTypedPacing::refusedLineIsSaidSo() {
    TFormHarness session(kSessionSetUp);
    QVERIFY(session.LogIn({.Account = kAccount}));
    session.Gateway.ClearReceived();
    const int before = session.LineCount();
    Enter(session, QStringLiteral("hallo"));
    session.PassAnswerTimes();
    QVERIFY(session.Gateway.WaitForReceivedSuffix("hallo\r\n"));
    session.Gateway.SendSegment("1019 ERROR \"\x01\x9c\xfe\"\r\n");
    QTRY_VERIFY(session.LineCount() >= before + 3);
    const QStringList said = session.LogLines().mid(before);
    QCOMPARE(
        said.mid(0, 2),
        (QStringList{Echo("hallo"), "*** Vom Server abgewiesen, wird erneut gesendet: hallo"}));
    session.SendWaitingLines();
    QTRY_COMPARE(SentLines(session.Gateway.Received()), (QStringList{"hallo", "hallo"}));
    QTRY_COMPARE(session.LogLines().mid(before).filter(Echo("hallo")).size(), 2);
    QCOMPARE(session.LogLines().last(), Echo("hallo"));
}

QTEST_MAIN(TestTypedPacing)
#include "tst_typedpacing.moc"
