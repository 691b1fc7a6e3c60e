// A whole session of the real window against the loopback gateway: the
// login, the channel and its members, every kind of server line in the log
// with its colour, typed lines on the wire, the pause, and the two ends of a
// session (our disconnect, the server's close).

#include "TFormHarness.h"

#include "TextCodec.h"

#include <QClipboard>

// Drives the real form through a harness while a scripted gateway plays the server, then compares
// log text, colours, status, controls and the bytes the gateway received. serverLines,
// shortLinesDoNotStopTheDispatch, typedLines and memberButtonsFollowTheSelection work on one
// logged-in session, opened in initTestCase and released in cleanupTestCase. The other tests build
// their own harness, so their pauses, lost connections and replaced clocks stay with them. Qt Test
// runs the slots in the order declared here, and the shared tests depend on it: each needs the
// channel and members the one before left, and memberButtonsFollowTheSelection ends by moving the
// shared session to a channel without members.
class TestSession : public QObject {
    Q_OBJECT
private slots:
    // Qt Test knows this name and the next two: initTestCase runs once before the tests, init
    // before each test function and each data row, cleanupTestCase once at the end. None of them
    // counts as a test.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void loginCourse();
    void serverLines_data();
    void serverLines();
    void shortLinesDoNotStopTheDispatch();
    void typedLines_data();
    void typedLines();
    void replacedCharactersAreToldOncePerConnection();
    void memberButtonsFollowTheSelection();
    void activityRestoresTheIcon();
    void serverNamesTheSession();
    void pauseHoldsServerLinesUntilResumed();
    void disconnectEndsInPause();
    void serverClosesMidSession();
    void heldLinesOutliveTheConnection_data();
    void heldLinesOutliveTheConnection();
    // Qt Test pairs a _data slot with its test by name and does not run it as a test, so it need
    // not stand next to typingAfterTheInputBarHides.
    void typingAfterTheInputBarHides_data();
    void lineBreaksPastedIntoTheConnectionFields_data();
    void lineBreaksPastedIntoTheConnectionFields();
    void typingAfterTheInputBarHides();

private:
    // One logged-in session shared by the data-driven tests.
    std::unique_ptr<TFormHarness> Shared;
};

void TestSession::initTestCase() {
    Shared = std::make_unique<TFormHarness>(kSessionSetUp);
    // A failure in initTestCase makes Qt Test skip the test functions, so none of them runs on a
    // session that never logged in.
    QVERIFY(Shared->LogIn());
    Shared->Gateway.SendSegment("1007 CHANNEL \"Public Chat\"\r\n"
                                "1001 USER someone 0010 [CHAT]\r\n"
                                "1001 USER friend 0010 [STAR]\r\n");
    QCOMPARE(Shared->MemberNames(), (QStringList{"someone", "friend"}));
}

// Every test finds the server's allowance whole: what the ones before sent
// counts no more.
void TestSession::init() {
    // Rows of typedLines get this minute too, because init runs again for each row; a long table
    // cannot use up the allowance for the rows at its end.
    Shared->PassSendTime(std::chrono::minutes(1));
}

void TestSession::cleanupTestCase() {
    Shared.reset();
}

void TestSession::loginCourse() {
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    QVERIFY(session.Gateway.Listen());
    QCOMPARE(session.StatusText(), QStringLiteral("offline"));
    QCOMPARE(session.StatusColor(), Colors::Red);

    session.EnterLoginData({.Password = QStringLiteral("p w")});
    session.Click(form.ButtonConnect);
    // The message is compared before the gateway is asked for its client: it belongs to the click,
    // not to the finished connection.
    QCOMPARE(session.LogLines(), QStringList{"*** Versuche zu verbinden .. "});
    QCOMPARE(session.LastLineColor(), Colors::Olive);
    QVERIFY(session.Gateway.WaitForClient());

    // The preamble: one write, no NUL, the blank passed on.
    const QByteArray preamble("\x03\x04"
                              "abc\r\np w\r\n",
                              12);
    // The 12 bytes are 2 control bytes, 5 for "abc" with its line end and 5 for "p w" with its
    // line end. The literal is split after \x04 because a, b and c are hex digits and would
    // otherwise be read as part of the escape.
    QVERIFY(session.Gateway.WaitForReceived(preamble.size()));
    QCOMPARE(session.Gateway.Received(), preamble);

    // First receive event without the server's 2010 line: dispatched,
    // "online", still the offline look.
    session.Gateway.SendSegment("1005 TALK x 0010 \"early\"\r\n");
    // A line that comes before the sign-up is already written, and the status follows the first
    // data received; the buttons and the input bar wait for the 2010 line.
    QCOMPARE(session.LastLogLine(), QStringLiteral("<x> early"));
    QCOMPARE(session.StatusText(), QStringLiteral("online"));
    QCOMPARE(session.StatusColor(), Colors::Lime);
    QVERIFY(form.ButtonConnect->isVisible());
    QVERIFY(!form.PanelChatInput->isVisible());
    QVERIFY(session.Gateway.Received() == preamble); // no join yet

    // Second receive event: the login, the join, the online look.
    session.Gateway.SendSegment("2010 NAME abc\r\n1018 INFO \"Welcome\"\r\n");
    // Two lines are in the log by now, the connection attempt and "<x> early", so mid(2) starts at
    // what this segment wrote and index 2 is the login message.
    QCOMPARE(session.LogLines().mid(2), (QStringList{"*** Eingeloggt als abc", "Welcome"}));
    QCOMPARE(session.LineColor(2), Colors::Olive);
    QVERIFY(session.Gateway.WaitForReceivedSuffix(TFormHarness::WireLine("/join Public Chat")));
    // The wait is satisfied by the ending alone. Comparing everything after the preamble also
    // shows that the join went out once and that nothing else went with it.
    QCOMPARE(session.Gateway.Received().mid(preamble.size()),
             TFormHarness::WireLine("/join Public Chat"));
    QCOMPARE(session.StatusText(), QStringLiteral("online"));
    QVERIFY(!form.ButtonConnect->isVisible());
    QVERIFY(form.ButtonDisconnect->isVisible());
    QVERIFY(form.PanelChatInput->isVisible());
    QVERIFY(!form.PanelChatPause->isVisible());

    // The channel empties and heads the list; the members fill it silently.
    form.ChannelView->AddUser("stale", "[CHAT]");
    const int linesBefore = int(session.LogLines().size());
    session.Gateway.SendSegment("1007 CHANNEL \"Public Chat\"\r\n");
    QCOMPARE(session.LastLogLine(), QStringLiteral("abc betritt den Channel Public Chat"));
    QCOMPARE(session.LastLineColor(), Colors::Grey);
    // "stale" was put into the list directly, without a server line, so an empty list here can
    // only come from the 1007 line clearing it.
    QCOMPARE(session.MemberNames(), QStringList{});
    QCOMPARE(session.Members()->HeaderCaption(), QStringLiteral("Public Chat"));

    session.Gateway.SendSegment("1001 USER someone 0010 [CHAT]\r\n"
                                "1001 USER other 0010 [SEXP]\r\n"
                                "1001 USER odd 0010 [XXXX]\r\n");
    QCOMPARE(session.MemberNames(), (QStringList{"someone", "other", "odd"}));
    // Four lines arrived since the count was taken but only the 1007 line wrote something; the
    // three 1001 lines fill the list without a word in the log.
    QCOMPARE(int(session.LogLines().size()), linesBefore + 1);
    // [CHAT] gives image 2 and [SEXP] image 12, while the tag [XXXX] falls back to image 0. The
    // fallback must still be drawable, hence the check for a null icon in each row.
    const QList<int> icons{2, 12, 0};
    for (int i = 0; i < icons.size(); ++i) {
        QCOMPARE(form.ChannelView->ImageIndex(i), icons[i]);
        QVERIFY(!session.Members()->RowIcon(i).isNull());
    }
}

void TestSession::serverLines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("joinLeave");
    QTest::addColumn<QString>("written"); // null: nothing is written
    QTest::addColumn<QColor>("color");
    // When this is empty, serverLines skips the membership check and the value in "present" has no
    // effect.
    QTest::addColumn<QString>("member"); // a member whose presence the line decides
    QTest::addColumn<bool>("present");

    // A single null string serves two columns: serverLines asks isNull of the written text and
    // isEmpty of the member, so it means "nothing is logged" in one and "no member to check" in
    // the other.
    const QString none;
    // clang-format off
    QTest::newRow("talk") << QByteArray("1005 TALK someone 0010 \"hi there\"") << true << "<someone> hi there" << Colors::Black << "someone" << true;
    // Only the outer pair of quotes goes. A parser that stopped at the next quote would cut this
    // text after "say ".
    QTest::newRow("talk keeps inner quotes") << QByteArray("1005 TALK someone 0010 \"say \"yes\" now\"") << true << "<someone> say \"yes\" now" << Colors::Black << none << false;
    // The expected text fits a cut of fixed width. After the name, the usual 0010, a blank and the
    // opening quote take 6 characters; with 00100 those 6 end at the blank, so the quote stays in
    // front and only the last character, the closing quote, is dropped.
    QTest::newRow("talk with five-character flags shifts the cut") << QByteArray("1005 TALK someone 00100 \"hi\"") << true << "<someone> \"hi" << Colors::Black << none << false;
    QTest::newRow("talk with other flags") << QByteArray("1005 TALK someone 0002 \"ok\"") << true << "<someone> ok" << Colors::Black << none << false;
    // The byte 0x80 tells the code page apart from Latin-1: it is the euro sign in Windows-1252
    // and a control character in Latin-1, while 0xFC and 0xDF mean the same letters in both.
    QTest::newRow("talk in Windows-1252") << QByteArray("1005 TALK m\xfcller 0010 \"gr\xfc\xdf \x80\"") << true << "<müller> grüß €" << Colors::Black << none << false;
    QTest::newRow("talk markup stays text") << QByteArray("1005 TALK x 0010 \"<b>bold</b> &amp;\"") << true << "<x> <b>bold</b> &amp;" << Colors::Black << none << false;
    QTest::newRow("whisper") << QByteArray("1004 WHISPER friend 0010 \"psst\"") << true << "==> friend flüstert: psst" << Colors::Green << "friend" << true;
    QTest::newRow("whisper sent") << QByteArray("1010 WHISPER friend 0010 \"psst\"") << true << "==> Du hast zu friend geflüstert: psst" << Colors::Green << none << false;
    QTest::newRow("emote") << QByteArray("1023 EMOTE someone 0010 \"waves\"") << true << "*** someone waves ***" << Colors::Grey << none << false;
    QTest::newRow("info") << QByteArray("1018 INFO \"Hello\"") << true << "Hello" << Colors::Navy << none << false;
    QTest::newRow("error") << QByteArray("1019 ERROR \"No\"") << true << "No" << Colors::Red << none << false;
    // The two blanks in a row must survive: the rest of the line after the code is shown as it
    // came, not split into fields and joined again.
    QTest::newRow("broadcast as sent") << QByteArray("1006 BROADCAST \"Server  down\"") << true << "BROADCAST \"Server  down\"" << Colors::Black << none << false;
    QTest::newRow("user flags as sent") << QByteArray("1009 USER someone 0012 [CHAT]") << true << "USER someone 0012 [CHAT]" << Colors::Black << none << false;
    QTest::newRow("channel full as sent") << QByteArray("1013 CHANNELFULL \"x\"") << true << "CHANNELFULL \"x\"" << Colors::Black << none << false;
    QTest::newRow("channel missing as sent") << QByteArray("1014 NOCHANNEL \"x\"") << true << "NOCHANNEL \"x\"" << Colors::Black << none << false;
    // Codes 1013 and 1014 above stay black with keywords of their own, but CHANNEL turns this line
    // grey just as it does the 1007 line: the colour hangs on the keyword, the wording on the
    // code.
    QTest::newRow("channel restricted coloured by its keyword") << QByteArray("1015 CHANNEL \"restricted\"") << true << "CHANNEL \"restricted\"" << Colors::Grey << none << false;
    // The counterpart: code 1018 still strips keyword and quotes, but "info" does not match INFO,
    // so the line misses the navy colour.
    QTest::newRow("a lower-case keyword stays black") << QByteArray("1018 info \"x\"") << true << "x" << Colors::Black << none << false;
    // The join and leave rows go in pairs on the shared session: this one adds "newbie" and the
    // next takes it out again, so the member list is afterwards as it was.
    QTest::newRow("join shown") << QByteArray("1002 JOIN newbie 0010 [W2BN]") << true << "newbie betritt den Channel" << Colors::Grey << "newbie" << true;
    QTest::newRow("leave shown") << QByteArray("1003 LEAVE newbie 0010") << true << "newbie verlässt den Channel" << Colors::Grey << "newbie" << false;
    // With the box cleared only the log is silent; the member list has to follow the join and the
    // leave all the same.
    QTest::newRow("join hidden") << QByteArray("1002 JOIN quiet 0010 [W2BN]") << false << none << QColor() << "quiet" << true;
    QTest::newRow("leave hidden") << QByteArray("1003 LEAVE quiet 0010") << false << none << QColor() << "quiet" << false;
    // In loginCourse the same line brings the login message and the join; on a session already
    // logged in it adds nothing to the log.
    QTest::newRow("sign-up writes nothing") << QByteArray("2010 NAME abc") << true << none << QColor() << none << false;
    // TALK is a known keyword, but the code decides whether a line is handled, so an unknown code
    // keeps it out of the log.
    QTest::newRow("unknown code writes nothing") << QByteArray("1008 TALK x 0010 \"y\"") << true << none << QColor() << none << false;
    QTest::newRow("no code writes nothing") << QByteArray("hello") << true << none << QColor() << none << false;
    // clang-format on
}

void TestSession::serverLines() {
    QFETCH(QByteArray, line);
    QFETCH(bool, joinLeave);
    QFETCH(QString, written);
    QFETCH(QColor, color);
    QFETCH(QString, member);
    QFETCH(bool, present);

    TFormHarness& session = *Shared;
    session.Form->CheckJoinLeave->setChecked(joinLeave);
    // A marker line after the line under test shows that it was dispatched.
    const int linesBefore = int(session.LogLines().size());
    session.Gateway.SendSegment(line + "\r\n1018 INFO \"marker\"\r\n");
    QTRY_COMPARE(session.LastLogLine(), QStringLiteral("marker"));

    const QStringList added = session.LogLines().mid(linesBefore);
    if (written.isNull()) {
        QCOMPARE(added, QStringList{"marker"});
    } else {
        QCOMPARE(added, (QStringList{written, "marker"}));
        // The line under test is the first one added, so its index equals the count taken before
        // sending; the marker behind it has a colour of its own.
        QCOMPARE(session.LineColor(linesBefore), color);
    }
    if (!member.isEmpty())
        QCOMPARE(session.MemberNames().contains(member), present);
    QCOMPARE(session.StatusText(), QStringLiteral("online"));
    // shortLinesDoNotStopTheDispatch runs next on this session and expects join and leave texts in
    // the log, so the box must be left checked.
    session.Form->CheckJoinLeave->setChecked(true);
}

// Lines with fewer fields than their handler reads are written with the
// missing fields empty, and the lines after them are still dispatched.
void TestSession::shortLinesDoNotStopTheDispatch() {
    TFormHarness& session = *Shared;
    const int linesBefore = int(session.LogLines().size());
    session.Gateway.SendSegment("1005 TALK\r\n"
                                "1004\r\n"
                                "1010 WHISPER\r\n"
                                "1002 JOIN\r\n"
                                "1003\r\n"
                                "1023 EMOTE x\r\n"
                                "1018 INFO\r\n"
                                "1001 USER\r\n"
                                "1007\r\n"
                                "1018 INFO \"after\"\r\n");
    QTRY_COMPARE(session.LastLogLine(), QStringLiteral("after"));
    // Ten lines went in and nine come out, because 1001 writes nothing even when complete. Missing
    // fields leave their surroundings in place: "1023 EMOTE x" has a name but no text and becomes
    // "*** x  ***" with two blanks, and "1018 INFO" becomes an empty line.
    QCOMPARE(session.LogLines().mid(linesBefore),
             (QStringList{
                 "<> ", "==>  flüstert: ", "==> Du hast zu  geflüstert: ", " betritt den Channel",
                 " verlässt den Channel", "*** x  ***", "", "abc betritt den Channel ", "after"}));
    // The channel line without its name emptied the list all the same.
    QCOMPARE(session.MemberNames(), QStringList{});
    QCOMPARE(session.Members()->HeaderCaption(), QString());
    // The bare 1007 left the shared session without channel name or members. Both are put back
    // because memberButtonsFollowTheSelection later selects "friend".
    session.Gateway.SendSegment("1007 CHANNEL \"Public Chat\"\r\n"
                                "1001 USER someone 0010 [CHAT]\r\n"
                                "1001 USER friend 0010 [STAR]\r\n");
}

void TestSession::typedLines_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("echo"); // null: not echoed

    // clang-format off
    QTest::newRow("chat") << "hi" << QByteArray("hi\r\n", 4) << "<abc> hi";
    // A command goes out like any other line, 13 characters and the line end making 15 bytes, but
    // leaves no trace in the log.
    QTest::newRow("command") << "/whois friend" << QByteArray("/whois friend\r\n", 15) << QString();
    // One byte per character: 6 for the text and 2 for the line end make 8. In UTF-8 the same line
    // would take 12.
    QTest::newRow("Windows-1252") << "grüß €" << QByteArray("gr\xfc\xdf \x80\r\n", 8) << "<abc> grüß €";
    // The e and the combining accent are two characters as typed, and the code page has no
    // combining accent. They have to be composed into one é, byte 0xE9, before encoding, which
    // gives 4 + 2 = 6 bytes; the echo shows the composed form.
    QTest::newRow("a letter typed with a combining accent") << "cafe\u0301" << QByteArray("caf\xe9\r\n", 6) << "<abc> café";
    // clang-format on
}

void TestSession::typedLines() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, wire);
    QFETCH(QString, echo);

    TFormHarness& session = *Shared;
    // Emptying the buffer first lets the whole of what was received be compared with this row's
    // bytes, so an extra line on the wire fails the test as well.
    session.Gateway.ClearReceived();
    const int linesBefore = int(session.LogLines().size());
    TFormHarness::Type(session.Form->MemoInput, typed);
    QTest::keyClick(session.Form->MemoInput, Qt::Key_Return);
    QVERIFY(session.Gateway.WaitForReceived(wire.size()));
    QCOMPARE(session.Gateway.Received(), wire);
    QCOMPARE(session.LogLines().mid(linesBefore),
             echo.isNull() ? QStringList{} : QStringList{echo});
    // Without an echo the last log line is an older one, whose colour says nothing about this row.
    if (!echo.isNull())
        QCOMPARE(session.LastLineColor(), Colors::Black);
    QCOMPARE(session.Form->MemoInput->toPlainText(), QString());
}

// What the code page lacks goes out as '?', and the echo shows it so; the
// first such line of a connection says once why, commands too.
void TestSession::replacedCharactersAreToldOncePerConnection() {
    // The notice is counted per connection, so this test needs a connection on which no character
    // has been replaced yet.
    TFormHarness session(kSessionSetUp);
    QVERIFY(session.LogIn());
    TFormMain& form = *session.Form;
    const QString notice = QStringLiteral(
        "*** Zeichen, die der Server nicht annehmen kann, wurden durch \"?\" ersetzt.");
    // What the log shows of a typed line, once the wire has it as expected.
    const auto send = [&](const QString& typed, const QByteArray& wire) {
        session.Gateway.ClearReceived();
        const int before = session.LineCount();
        TFormHarness::Type(form.MemoInput, typed);
        QTest::keyClick(form.MemoInput, Qt::Key_Return);
        // QVERIFY cannot be used in a lambda that returns a value, because it leaves with a plain
        // return. A mismatch on the wire is handed back as a "sent: " line instead, which fails
        // the caller's comparison and shows the bytes in its message.
        if (!session.Gateway.WaitForReceived(wire.size()) || session.Gateway.Received() != wire)
            return QStringList{QStringLiteral("sent: ") +
                               QString::fromLatin1(session.Gateway.Received())};
        return session.LogLines().mid(before);
    };

    QCOMPARE(send(QStringLiteral("a\u263A"), "a?\r\n"), (QStringList{notice, "<abc> a?"}));
    // The notice stands before the echo, so it is the last line but one.
    QCOMPARE(session.LineColor(session.LineCount() - 2), Colors::Olive);
    QCOMPARE(send(QStringLiteral("b\u263A"), "b?\r\n"), QStringList{"<abc> b?"});
    // A command is not echoed and the notice has already been given, so the log gains nothing
    // although a character was replaced.
    QCOMPARE(send(QStringLiteral("/w friend \u65E5"), "/w friend ?\r\n"), QStringList{});

    // A new connection says it again, at its first such line, a command's.
    session.Click(form.ButtonDisconnect);
    QVERIFY(session.LogIn());
    // A line the code page can hold must not use up the notice or set it off; it is still due at
    // the next line, where a command brings it alone, without an echo.
    QCOMPARE(send(QStringLiteral("c"), "c\r\n"), QStringList{"<abc> c"});
    QCOMPARE(send(QStringLiteral("/w friend \u65E5"), "/w friend ?\r\n"), QStringList{notice});
    QCOMPARE(send(QStringLiteral("d\u263A"), "d?\r\n"), QStringList{"<abc> d?"});
}

void TestSession::memberButtonsFollowTheSelection() {
    TFormHarness& session = *Shared;
    TFormMain& form = *session.Form;
    session.Members()->ClearSelection();
    QVERIFY(!form.PanelChannelButtons->isEnabled());
    QVERIFY(!form.ButtonWhisper->isEnabled());
    QVERIFY(!form.ButtonInfo->isEnabled());

    session.SelectMember(QStringLiteral("friend"));
    QCOMPARE(form.ChannelView->GetSelectedUser(), QStringLiteral("friend"));
    QVERIFY(form.PanelChannelButtons->isEnabled());
    QVERIFY(form.ButtonWhisper->isEnabled());
    QVERIFY(form.ButtonInfo->isEnabled());

    session.Gateway.ClearReceived();
    // The text is typed without Return: the whisper button takes it from the input line and puts
    // "/w" and the selected name in front. The info button needs the name only.
    QTest::keyClicks(form.MemoInput, QStringLiteral("psst"));
    session.Click(form.ButtonWhisper);
    session.Click(form.ButtonInfo);
    const QByteArray wire =
        TFormHarness::WireLine("/w friend psst") + TFormHarness::WireLine("/whois friend");
    QVERIFY(session.Gateway.WaitForReceived(wire.size()));
    QCOMPARE(session.Gateway.Received(), wire);

    // Ctrl+click on the member ends the selection while the member stays;
    // typing the first letter of the name selects it again.
    const int row = int(session.MemberNames().indexOf(QStringLiteral("friend")));
    QTest::mouseClick(session.Members()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      session.Members()->RowRect(row).center());
    // The buttons must follow the selection, not the presence of the member: "friend" is still in
    // the list when they go off.
    QCOMPARE(form.ChannelView->GetSelectedUser(), QString());
    QVERIFY(!form.PanelChannelButtons->isEnabled());
    QVERIFY(!form.ButtonWhisper->isEnabled());
    QVERIFY(!form.ButtonInfo->isEnabled());
    // The keys go to the list itself. "friend" is the only member starting with f, so the letter
    // leaves no doubt about which row is meant.
    QTest::keyClicks(session.Members(), QStringLiteral("f"));
    QCOMPARE(form.ChannelView->GetSelectedUser(), QStringLiteral("friend"));
    QVERIFY(form.ButtonWhisper->isEnabled());
    QVERIFY(form.ButtonInfo->isEnabled());

    // A new channel takes the selected row away.
    session.Gateway.SendSegment("1007 CHANNEL \"Other\"\r\n");
    QTRY_VERIFY(!form.ButtonWhisper->isEnabled());
    QVERIFY(!form.ButtonInfo->isEnabled());
    QVERIFY(!form.PanelChannelButtons->isEnabled());
}

// Talk, whispers and our own lines mark a member active; emotes do not.
void TestSession::activityRestoresTheIcon() {
    TFormHarness session(kSessionSetUp);
    QTime now(10, 0, 0);
    // Both clocks read the same variable by reference, so moving "now" moves the time of day and
    // the elapsed milliseconds together. They are set before the login so that the members'
    // entries are timed by them from the start.
    session.Form->ChannelView->Clock = [&now] { return now; };
    session.Form->ChannelView->Monotonic = [&now] { return now.msecsSinceStartOfDay(); };
    QVERIFY(session.LogIn());
    session.Gateway.SendSegment("1007 CHANNEL \"Public Chat\"\r\n"
                                "1001 USER abc 0010 [CHAT]\r\n"
                                "1001 USER talker 0010 [CHAT]\r\n"
                                "1001 USER whisperer 0010 [CHAT]\r\n"
                                "1001 USER emoter 0010 [CHAT]\r\n");
    now = QTime(10, 5, 0);
    // The timer's work is called directly instead of waiting for it. From 10:00 to 10:05 the clock
    // has moved 300000 milliseconds, enough for all four members to count as idle.
    session.Form->ChannelView->DoIdleTimer();
    const auto icon = [&session](int row) { return session.Form->ChannelView->ImageIndex(row); };
    // All four must be idle first; otherwise an image 2 further down could simply be one that
    // never changed.
    for (int row = 0; row < 4; ++row)
        QCOMPARE(icon(row), 3); // "[CHAT]_timeout"

    session.Gateway.SendSegment("1005 TALK talker 0010 \"hi\"\r\n"
                                "1004 WHISPER whisperer 0010 \"psst\"\r\n"
                                "1023 EMOTE emoter 0010 \"waves\"\r\n");
    TFormHarness::Type(session.Form->MemoInput, QStringLiteral("hello"));
    QTest::keyClick(session.Form->MemoInput, Qt::Key_Return);
    // Rows keep the order of the 1001 lines, so row 0 is our own name, woken by the typed line.
    // Row 3 is the emoter and stays at the idle image.
    QCOMPARE(icon(0), 2);
    QCOMPARE(icon(1), 2);
    QCOMPARE(icon(2), 2);
    QCOMPARE(icon(3), 3);
}

// A second login of one account gets a name of its own from the server: the
// window shows that name where it shows the user's own.
void TestSession::serverNamesTheSession() {
    TFormHarness session(kSessionSetUp);
    QTime now(10, 0, 0);
    session.Form->ChannelView->Clock = [&now] { return now; };
    session.Form->ChannelView->Monotonic = [&now] { return now.msecsSinceStartOfDay(); };
    QVERIFY(session.LogIn({.Name = QStringLiteral("abc#2")}));
    QVERIFY(session.LogShows(QStringLiteral("*** Eingeloggt als abc#2")));
    // Both "abc" and "abc#2" are in the channel, so matching our own lines by the account instead
    // of the name given by the server would wake the wrong row.
    session.Gateway.SendSegment("1007 CHANNEL \"Public Chat\"\r\n"
                                "1001 USER abc 0010 [CHAT]\r\n"
                                "1001 USER abc#2 0010 [CHAT]\r\n");
    QVERIFY(session.LogShows(QStringLiteral("abc#2 betritt den Channel Public Chat")));
    now = QTime(10, 5, 0);
    session.Form->ChannelView->DoIdleTimer();
    const auto icon = [&session](int row) { return session.Form->ChannelView->ImageIndex(row); };
    QCOMPARE(icon(0), 3); // "[CHAT]_timeout"
    QCOMPARE(icon(1), 3);

    TFormHarness::Type(session.Form->MemoInput, QStringLiteral("hello"));
    QTest::keyClick(session.Form->MemoInput, Qt::Key_Return);
    QCOMPARE(session.LastLogLine(), QStringLiteral("<abc#2> hello"));
    QCOMPARE(icon(0), 3);
    QCOMPARE(icon(1), 2);
    QVERIFY(session.Gateway.WaitForReceivedSuffix(TFormHarness::WireLine("hello")));
    // The name from the server is kept apart from the account and must not overwrite it.
    QCOMPARE(session.Form->Client->Account, std::string("abc"));
}

void TestSession::pauseHoldsServerLinesUntilResumed() {
    TFormHarness session(kSessionSetUp);
    QVERIFY(session.LogIn());
    TFormMain& form = *session.Form;
    form.CheckTime->setChecked(true);

    session.Click(form.ButtonChatPause);
    QCOMPARE(session.StatusText(), QStringLiteral("Pause"));
    QCOMPARE(session.StatusColor(), Colors::Yellow);
    const QStringList before = session.LogLines();

    QTime arrival(12, 0, 1);
    // The client's clock is moved between the two segments, so the stamps show whether a line was
    // timed when it arrived or when the pause ended.
    form.Client->Clock = [&arrival] { return arrival; };
    session.Gateway.SendSegment("1005 TALK a 0010 \"one\"\r\n");
    arrival = QTime(12, 0, 2);
    session.Gateway.SendSegment("1005 TALK b 0010 \"two\"\r\n1004 WHISPER c 0010 \"three\"\r\n");
    QCOMPARE(session.LogLines(), before);
    QCOMPARE(session.StatusText(), QStringLiteral("Pause"));

    session.Click(form.ButtonChatPause);
    QCOMPARE(session.StatusText(), QStringLiteral("online"));
    QCOMPARE(session.StatusColor(), Colors::Lime);
    const QStringList resumed = session.LogLines().mid(before.size());
    // The count is checked before the loop: QCOMPARE leaves the test on a mismatch, so the
    // indexing below cannot run past the end.
    QCOMPARE(resumed.size(), 3);
    // The second and third line came in one segment and so share a stamp.
    const QStringList stamps{"12:00:01", "12:00:02", "12:00:02"};
    const QStringList texts{"<a> one", "<b> two", "==> c flüstert: three"};
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(resumed[i].startsWith(QLatin1Char('[')) && resumed[i].contains(stamps[i]),
                 qPrintable(resumed[i]));
        QVERIFY2(resumed[i].endsWith(QStringLiteral("]  ") + texts[i]), qPrintable(resumed[i]));
    }
}

void TestSession::disconnectEndsInPause() {
    TFormHarness session(kSessionSetUp);
    QVERIFY(session.LogIn());
    TFormMain& form = *session.Form;

    session.Click(form.ButtonDisconnect);
    QCOMPARE(session.LastLogLine(), QStringLiteral("*** Ausgeloggt"));
    QCOMPARE(session.StatusText(), QStringLiteral("Pause"));
    QCOMPARE(session.StatusColor(), Colors::Yellow);
    // After our own disconnect the form is paused, with the yellow status. When the server closes,
    // as in serverClosesMidSession, it is not paused and the status is a red "offline".
    QVERIFY(form.Paused);
    QVERIFY(form.ButtonConnect->isVisible());
    QVERIFY(!form.ButtonDisconnect->isVisible());
    QVERIFY(form.PanelChatPause->isVisible());
    QVERIFY(!form.PanelChatInput->isVisible());
    QVERIFY(session.Gateway.WaitForClientClosed());

    // Connecting again ends the pause; the status waits for the data.
    session.Click(form.ButtonConnect);
    QVERIFY(!form.Paused);
    QCOMPARE(session.StatusText(), QStringLiteral("offline"));
    // The count includes the first login, so 2 means that exactly the new attempt has been added.
    QVERIFY(session.Gateway.WaitForConnections(2));
}

void TestSession::serverClosesMidSession() {
    TFormHarness session(kSessionSetUp);
    QVERIFY(session.LogIn());
    TFormMain& form = *session.Form;

    // The second line never gets its line end. The complete one before it must still reach the
    // log, and the logout message must be the last line in spite of the unfinished rest.
    session.Gateway.SendSegment("1005 TALK a 0010 \"bye\"\r\n1005 TALK a 0010 \"cut");
    session.Gateway.CloseClient();
    QTRY_COMPARE(session.LastLogLine(), QStringLiteral("*** Ausgeloggt"));
    QVERIFY(session.LogLines().contains(QStringLiteral("<a> bye")));
    QCOMPARE(session.StatusText(), QStringLiteral("offline"));
    QCOMPARE(session.StatusColor(), Colors::Red);
    QVERIFY(!form.Paused);
    QVERIFY(form.ButtonConnect->isVisible());
    QVERIFY(!form.ButtonDisconnect->isVisible());
    QVERIFY(form.PanelChatPause->isVisible());
    QVERIFY(!form.PanelChatInput->isVisible());
    QVERIFY(session.Errors.isEmpty());
}

void TestSession::heldLinesOutliveTheConnection_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("resume");
    // clang-format off
    QTest::newRow("the server closes, the pause ends") << "server" << "pause";
    // A reset has to end like an orderly close: the same logout line, and no entry in Errors.
    QTest::newRow("the server resets, the pause ends") << "reset" << "pause";
    QTest::newRow("Trennen, the pause ends") << "disconnect" << "pause";
    QTest::newRow("the server closes, Verbinden") << "server" << "connect";
    // clang-format on
}

// Lines the pause held when the connection ended are not lost: when the
// pause ends (by its button or by "Verbinden") they are written first, in
// order, with their arrival stamps, then what the end of the connection
// wrote, with its own time; the status tells of the end at once.
void TestSession::heldLinesOutliveTheConnection() {
    QFETCH(QString, end);
    QFETCH(QString, resume);
    TFormHarness session;
    TFormMain& form = *session.Form;
    QVERIFY(session.LogIn({.Answer = kChannelAnswer}));
    session.Click(form.ButtonChatPause);
    const QStringList before = session.LogLines();

    session.ClockMSecs = QTime(12, 0, 1).msecsSinceStartOfDay();
    session.Gateway.SendSegment("1005 TALK anna 0010 \"hallo\"\r\n");
    // The clock may move on only once the line is in the queue; otherwise it could be stamped
    // 12:00:02 instead of 12:00:01.
    QTRY_COMPARE(form.Client->LineQueue.size(), std::size_t(1));
    session.ClockMSecs = QTime(12, 0, 2).msecsSinceStartOfDay();
    session.Gateway.SendSegment("1004 WHISPER bert 0010 \"psst\"\r\n"
                                "1018 INFO \"Der Server wird neu gestartet.\"\r\n");
    QTRY_COMPARE(form.Client->LineQueue.size(), std::size_t(3));
    session.ClockMSecs = QTime(12, 0, 3).msecsSinceStartOfDay();
    if (end == "server")
        session.Gateway.CloseClient();
    else if (end == "reset")
        session.Gateway.ResetClient();
    else
        session.Click(form.ButtonDisconnect);
    QTRY_VERIFY(!form.Client->Active());
    // The logout message is held back like the server's lines, so the log has not changed at all,
    // while the status already says "offline".
    QCOMPARE(session.LogLines(), before);
    QCOMPARE(session.StatusText(), QStringLiteral("offline"));
    QVERIFY(form.Paused);
    QVERIFY(form.ButtonConnect->isVisible());

    // The time of writing is set well apart from the arrivals: a stamp taken at the end of the
    // pause would read 12:00:09 and fail.
    session.ClockMSecs = QTime(12, 0, 9).msecsSinceStartOfDay();
    QStringList expected{"[12:00:01]  <anna> hallo", "[12:00:02]  ==> bert flüstert: psst",
                         "[12:00:02]  Der Server wird neu gestartet.",
                         "[12:00:03]  *** Ausgeloggt"};
    if (resume == "pause") {
        session.Click(form.ButtonChatPause);
        QCOMPARE(session.StatusText(), QStringLiteral("offline"));
    } else {
        session.Click(form.ButtonConnect);
        // This is the only line that may carry 12:00:09, and it comes after everything that was
        // held.
        expected << "[12:00:09]  *** Versuche zu verbinden .. ";
        QVERIFY(session.Gateway.WaitForConnections(2));
    }
    QVERIFY(!form.Paused);
    QCOMPARE(session.LogLines().mid(before.size()), expected);
    QVERIFY(form.Client->LineQueue.empty());
    QVERIFY(!form.Client->HasData);
    QVERIFY(session.Errors.isEmpty());
}

void TestSession::typingAfterTheInputBarHides_data() {
    // The harness supplies the rows with their "how" column; the test tells "pause" and
    // "disconnect" apart and takes any other value as the server closing.
    TFormHarness::AddWaysTheInputBarGoes();
}

// The input bar goes while the input line has the focus: the window is then
// left without a focused control (Qt would hand the focus on to the member
// list, where a typed letter selects a member), and the next line of the log
// gives the focus to the title bar.
void TestSession::typingAfterTheInputBarHides() {
    QFETCH(QString, how);
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    // Qt reports a focus widget only for an active window, so the focus checks below mean nothing
    // until the window has become active.
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // "xavier" is there for the key typed later: if an X reached the member list, it would select
    // that row.
    QVERIFY(session.LogInWithMembers({"xavier", "someone"}));
    QTest::mouseClick(form.MemoInput, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form.MemoInput);

    if (how == "pause") {
        session.Click(form.ButtonChatPause);
    } else if (how == "disconnect") {
        session.Click(form.ButtonDisconnect);
    } else {
        session.Gateway.CloseClient();
        QTRY_COMPARE(session.LastLogLine(), QStringLiteral("*** Ausgeloggt"));
    }
    QVERIFY(!form.PanelChatInput->isVisible());
    QCOMPARE(QApplication::focusWidget(), nullptr);

    // Typing goes to the window as a keyboard's keys do.
    const auto typeX = [&form] { QTest::keyClick(form.windowHandle(), Qt::Key_X); };
    // Keys sent to the window handle are passed on by Qt to whichever widget has the focus; sent
    // to a widget directly, they would bypass the very thing tested. This first one is typed while
    // nothing has the focus.
    typeX();
    form.AddInfoLine(QStringLiteral("a notice"));
    QCOMPARE(QApplication::focusWidget(), form.PanelControl);
    typeX();
    // One check covers both keys, the one typed without a focus and the one typed after the title
    // bar took it: -1 means no row was selected by either.
    QCOMPARE(session.Members()->SelectedRow(), -1);
    QVERIFY(!form.ButtonWhisper->isEnabled());
    QVERIFY(!form.ButtonInfo->isEnabled());
}

void TestSession::lineBreaksPastedIntoTheConnectionFields_data() {
    QTest::addColumn<QString>("pasted"); // into the field that holds "x"
    QTest::addColumn<QString>("kept");
    // clang-format off
    QTest::newRow("CR LF at the end") << "tester\r\n" << "tester";
    QTest::newRow("LF inside") << "tes\nter" << "tester";
    QTest::newRow("CR alone") << "tester\r" << "tester";
    // The break is dropped and the two parts are joined, so the second cannot go out as a line of
    // its own.
    QTest::newRow("a second line") << "Public Chat\r\n/w victim hi" << "Public Chat/w victim hi";
    // clang-format on
}

// What a paste puts into the four connection fields stays on one line, and
// so does what goes out: the login preamble and the join.
void TestSession::lineBreaksPastedIntoTheConnectionFields() {
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    QVERIFY(session.Gateway.Listen());
    // The order matters: plain[] runs parallel to it, and index 2 is taken as the server field
    // further down.
    QLineEdit* const fields[] = {form.EditAccount, form.EditPasswort, form.EditServer,
                                 form.EditChannel};
    const QString plain[] = {QStringLiteral("acc"), QStringLiteral("pw"), TGatewayFixture::Host(),
                             QStringLiteral("chan")};
    for (QLineEdit* field : fields) {
        // The other three hold their plain text; this one the pasted text
        // around an "x" already typed: the caret stays after the paste.
        for (int i = 0; i < 4; ++i)
            fields[i]->setText(plain[i]);
        if (field == form.EditServer)
            continue; // a pasted host name is checked by its look-up, not here
        field->setText(QStringLiteral("x"));
        field->setCursorPosition(0);
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), kept + QStringLiteral("x"));
        // The caret has to count the characters kept, not those pasted: "tester\r\n" is 8 long but
        // the caret stands at 6, and the y typed next lands before the x, giving "testeryx".
        QCOMPARE(field->cursorPosition(), int(kept.size()));
        QTest::keyClick(field, Qt::Key_Y);
        QCOMPARE(field->text(), kept + QStringLiteral("yx"));
    }
    // All four at once: the server from a paste too.
    for (int i = 0; i < 4; ++i) {
        fields[i]->clear();
        // The server field gets the real host with a line end behind it instead of the row's text,
        // because the connection made below has to reach the gateway.
        QGuiApplication::clipboard()->setText(i == 2 ? plain[i] + QStringLiteral("\r\n") : pasted);
        QTest::keyClick(fields[i], Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(form.EditServer->text(), TGatewayFixture::Host());
    form.ServerPort = session.Gateway.Port();
    session.Click(form.ButtonConnect);
    const QByteArray k = kept.toLatin1();
    // The same pasted text went into account and password, so it appears twice, each time with a
    // single line end.
    const QByteArray preamble = "\x03\x04" + k + "\r\n" + k + "\r\n";
    QVERIFY(session.Gateway.WaitForClient());
    QVERIFY(session.Gateway.WaitForReceived(preamble.size()));
    QVERIFY2(session.Gateway.Received().startsWith(preamble),
             session.Gateway.Received().constData());
    session.Gateway.SendSegment("2010 NAME " + k + "\r\n");
    session.Gateway.SendSegment("1018 INFO \"Welcome\"\r\n");
    QTRY_VERIFY(session.Gateway.Received().contains("/join " + k + "\r\n"));
    // Every line that went out: the two of the preamble, then the join.
    QCOMPARE(session.Gateway.Received().count("\r\n"), 3);
}

// The macro supplies main() with the application object and runs the slots. The moc output is
// included after it because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestSession)
#include "tst_session.moc"
