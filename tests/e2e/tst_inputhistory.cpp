// The input line and its history, driven through real key events and
// clicks on a logged-in window: what goes out on the wire, what is echoed,
// which entries the history box holds and which one is selected.

#include "TFormHarness.h"

namespace {

// Login name of the tests below and the speaker in each expected echo: history() logs in with it
// and Echo() builds on it, so both stay in step.
const QString kAccount = QStringLiteral("abc");

// One user action of a script; the scripts are steps joined by '|'.
void RunStep(TFormHarness& session, const QString& step) {
    // Steps are matched from the start of the string, so "box-type:" and "field-type:" never fall
    // into the "type:" branch.
    TFormMain& form = *session.Form;
    // Everything after the first colon, blanks included: "type: hi " gives " hi ". Further colons
    // survive, and a step without a colon gives an empty argument.
    const QString arg = step.section(QLatin1Char(':'), 1);
    if (step.startsWith(QLatin1String("type:")))
        QTest::keyClicks(form.MemoInput, arg);
    else if (step.startsWith(QLatin1String("paste:")))
        form.MemoInput->insertPlainText(arg); // no key events, as with the mouse
    else if (step == QLatin1String("enter"))
        QTest::keyClick(form.MemoInput, Qt::Key_Return);
    else if (step == QLatin1String("shift+enter"))
        QTest::keyClick(form.MemoInput, Qt::Key_Return, Qt::ShiftModifier);
    else if (step == QLatin1String("ctrl+enter"))
        QTest::keyClick(form.MemoInput, Qt::Key_Return, Qt::ControlModifier);
    else if (step == QLatin1String("alt+enter"))
        QTest::keyClick(form.MemoInput, Qt::Key_Return, Qt::AltModifier);
    else if (step == QLatin1String("shift+alt+enter"))
        QTest::keyClick(form.MemoInput, Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier);
    else if (step == QLatin1String("ctrl+shift+enter"))
        QTest::keyClick(form.MemoInput, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    else if (step == QLatin1String("up"))
        QTest::keyClick(form.MemoInput, Qt::Key_Up);
    else if (step == QLatin1String("down"))
        QTest::keyClick(form.MemoInput, Qt::Key_Down);
    else if (step == QLatin1String("box-down")) // the closed history box steps to the next entry
        QTest::keyClick(form.ComboInput, Qt::Key_Down);
    else if (step == QLatin1String("box-enter"))
        QTest::keyClick(form.ComboInput, Qt::Key_Return);
    else if (step.startsWith(QLatin1String("box-type:")))
        QTest::keyClicks(form.ComboInput, arg);
    else if (step.startsWith(QLatin1String("field-type:"))) // straight to the box's text field
        QTest::keyClicks(form.ComboInput->lineEdit(), arg);
    else if (step == QLatin1String("field-enter"))
        QTest::keyClick(form.ComboInput->lineEdit(), Qt::Key_Return);
    else if (step == QLatin1String("send"))
        session.Click(form.ButtonSend);
    else if (step == QLatin1String("whisper"))
        session.Click(form.ButtonWhisper);
    else if (step == QLatin1String("info"))
        session.Click(form.ButtonInfo);
    // With no member selected the buttons are disabled; their handlers still
    // build their commands from an empty name.
    else if (step == QLatin1String("whisper-unselected"))
        form.ButtonWhisperClick();
    else if (step == QLatin1String("info-unselected"))
        form.ButtonInfoClick();
    else if (step.startsWith(QLatin1String("select:")))
        session.SelectMember(arg);
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

// Entries from the top of the box down. Index 0 is the working entry, which follows the input line
// on key releases; sent texts lie below it, newest first.
QStringList HistoryItems(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The wire lines (without CR LF) in bytes that the client sent.
QStringList SentLines(const QByteArray& bytes) {
    // Cuts at each CR LF: in "A\r\nB\r\n" the first end is found at 1, which gives "A", and the
    // search goes on from 3. Two ends in a row give an empty string, so a sent empty line differs
    // from nothing sent. Bytes after the last CR LF are not returned.
    QStringList lines;
    const QByteArray end("\r\n", 2);
    qsizetype from = 0;
    for (qsizetype at = bytes.indexOf(end); at >= 0; at = bytes.indexOf(end, from)) {
        // Latin-1 maps each byte to the code point of the same number, so no byte is lost: A0
        // comes back as U+00A0.
        lines << QString::fromLatin1(bytes.mid(from, at - from));
        from = at + end.size();
    }
    return lines;
}

// The log line expected for a chat text of the own account: Echo("A") is "<abc> A".
QString Echo(const QString& text) {
    return QStringLiteral("<") + kAccount + QStringLiteral("> ") + text;
}

} // namespace

class TestInputHistory : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a data slot with its test by name: history_data() supplies the rows for
    // history(). Renaming one without the other breaks the pair.
    void history_data();
    void history();
    void historyStartsWithOneEmptyEntry();
    void memberCommandsNameTheMemberAsSent_data();
    void memberCommandsNameTheMemberAsSent();
};

// Each row is a script and the state it must leave: the wire lines, the log lines added, the box
// entries from index 0 down, the selected index (-1 for none) and the text in the input line. The
// stream operators must supply the values in the order and with the types of these columns.
void TestInputHistory::history_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("echoes");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("input");

    const QString none;
    // clang-format off
    QTest::newRow("typing fills the working entry") << "type:A" << QStringList{} << QStringList{} << QStringList{"A"} << 0 << "A";
    // Sending puts the text on top of the list, so for a moment it reads "A", "A". The release of
    // Enter then copies the emptied input line into entry 0, which leaves "", "A".
    QTest::newRow("enter sends, its release empties entry 0") << "type:A|enter" << QStringList{"A"} << QStringList{Echo("A")} << QStringList{"", "A"} << 0 << none;
    // Two sent lines leave "", "B", "A" with entry 0 selected. One step down selects index 1 and
    // brings its text into the input line.
    QTest::newRow("browse down and up") << "type:A|enter|type:B|enter|down" << QStringList{"A", "B"} << QStringList{Echo("A"), Echo("B")} << QStringList{"", "B", "A"} << 1 << "B";
    QTest::newRow("down to the oldest") << "type:A|enter|type:B|enter|down|down" << QStringList{"A", "B"} << QStringList{Echo("A"), Echo("B")} << QStringList{"", "B", "A"} << 2 << "A";
    QTest::newRow("up from the oldest") << "type:A|enter|type:B|enter|down|down|up" << QStringList{"A", "B"} << QStringList{Echo("A"), Echo("B")} << QStringList{"", "B", "A"} << 1 << "B";
    QTest::newRow("up at entry 0 does nothing") << "type:A|enter|up" << QStringList{"A"} << QStringList{Echo("A")} << QStringList{"", "A"} << 0 << none;
    QTest::newRow("up with nothing selected does nothing") << "up" << QStringList{} << QStringList{} << QStringList{""} << -1 << none;
    // With two entries the first Down goes from 0 to 1 and the second runs off the end: nothing is
    // selected, index -1, and the input line is empty. The next row takes one more step and
    // arrives at 0.
    QTest::newRow("down past the oldest selects nothing") << "type:A|enter|down|down" << QStringList{"A"} << QStringList{Echo("A")} << QStringList{"", "A"} << -1 << none;
    QTest::newRow("one more down selects entry 0 again") << "type:A|enter|down|down|down" << QStringList{"A"} << QStringList{Echo("A")} << QStringList{"", "A"} << 0 << none;
    // Down recalls "A" from index 1. The typed x makes "Ax", which is stored in entry 0 and moves
    // the selection there, so the history entry itself is never edited.
    QTest::newRow("typing over a recalled entry keeps that entry") << "type:A|enter|down|type:x" << QStringList{"A"} << QStringList{Echo("A")} << QStringList{"Ax", "A"} << 0 << "Ax";
    // No line goes out and no entry is added, yet the key release still selects entry 0. Without
    // any key, the index would be the initial -1.
    QTest::newRow("enter on an empty line sends nothing") << "enter" << QStringList{} << QStringList{} << QStringList{""} << 0 << none;
    QTest::newRow("shift+enter sends like enter") << "type:A|shift+enter" << QStringList{"A"} << QStringList{Echo("A")} << QStringList{"", "A"} << 0 << none;
    QTest::newRow("ctrl+enter sends and leaves no line break") << "type:A|ctrl+enter" << QStringList{"A"} << QStringList{Echo("A")} << QStringList{"", "A"} << 0 << none;
    // Control and Shift each send when held alone with Enter, but not together. The text stays in
    // the input line and no line break gets in.
    QTest::newRow("ctrl+shift+enter does not send") << "type:A|ctrl+shift+enter" << QStringList{} << QStringList{} << QStringList{"A"} << 0 << "A";
    QTest::newRow("alt+enter does nothing") << "type:A|alt+enter" << QStringList{} << QStringList{} << QStringList{"A"} << 0 << "A";
    QTest::newRow("shift+alt+enter does nothing") << "type:A|shift+alt+enter" << QStringList{} << QStringList{} << QStringList{"A"} << 0 << "A";
    // A slash as the very first character makes the line a command, which is sent and remembered
    // but not echoed. In the next row a blank stands before the slash, and the same words are
    // echoed as chat.
    QTest::newRow("a command is sent and not echoed") << "type:/who x|enter" << QStringList{"/who x"} << QStringList{} << QStringList{"", "/who x"} << 0 << none;
    QTest::newRow("a leading blank makes it chat") << "type: /who x|enter" << QStringList{" /who x"} << QStringList{Echo(" /who x")} << QStringList{"", " /who x"} << 0 << none;
    // Pasted text arrives without key events; the send button leaves the
    // sent text in entry 0 until the next key release.
    QTest::newRow("control characters leave the wire, not the history") << "paste:a\tb\x01" "c|send" << QStringList{"abc"} << QStringList{Echo("abc")} << QStringList{"a\tb\x01" "c", ""} << 0 << none;
    // The input holds one tab and so is not empty: it is sent, and with the tab removed an empty
    // line remains. That is one wire line, unlike Enter on an empty input, which sends none.
    QTest::newRow("only control characters send an empty line") << "paste:\t|send" << QStringList{""} << QStringList{Echo("")} << QStringList{"\t", ""} << 0 << none;
    // A line break that enters the line keeps the words apart as one blank.
    QTest::newRow("pasted LF becomes a blank") << "paste:first line\nsecond line|send" << QStringList{"first line second line"} << QStringList{Echo("first line second line")} << QStringList{"first line second line", ""} << 0 << none;
    // CR LF counts as one break, while two LF in a row count as two: "a\r\nb\rc\n\nd" becomes "a b
    // c  d", with two blanks before the d.
    QTest::newRow("pasted CR LF and CR become one blank each") << "paste:a\r\nb\rc\n\nd|send" << QStringList{"a b c  d"} << QStringList{Echo("a b c  d")} << QStringList{"a b c  d", ""} << 0 << none;
    QTest::newRow("a pasted line break alone is a blank") << "paste:\n|send" << QStringList{" "} << QStringList{Echo(" ")} << QStringList{" ", ""} << 0 << none;
    QTest::newRow("typing goes on after a pasted line break") << "paste:a\n|type:b|enter" << QStringList{"a b"} << QStringList{Echo("a b")} << QStringList{"", "a b"} << 0 << none;
    QTest::newRow("a no-break space goes out as it is") << "type:a|type:\u00a0|type:b|enter" << QStringList{"a\u00a0b"} << QStringList{Echo("a\u00a0b")} << QStringList{"", "a\u00a0b"} << 0 << none;
    // A mouse click brings no key release to the input line, so nothing empties entry 0
    // afterwards: the sent text stands there and once more below it.
    QTest::newRow("send button keeps the sent text in entry 0") << "type:A|send" << QStringList{"A"} << QStringList{Echo("A")} << QStringList{"A", "A"} << 0 << none;
    QTest::newRow("picking from the history box recalls it") << "type:A|enter|type:B|enter|box-down" << QStringList{"A", "B"} << QStringList{Echo("A"), Echo("B")} << QStringList{"", "B", "A"} << 1 << "B";
    // Before the last step the entries are "B", "A". Sending puts another "B" on top, and as the
    // key is released in the box and not in the input line, entry 0 keeps it.
    QTest::newRow("enter in the history box sends the input line") << "type:A|enter|type:B|box-enter" << QStringList{"A", "B"} << QStringList{Echo("A"), Echo("B")} << QStringList{"B", "B", "A"} << 0 << none;
    // Every key stroke in the box is one delivery of its own, however Qt
    // allocates its events.
    QTest::newRow("enter in the history box sends every time") << "box-type:A|box-enter|box-type:B|box-enter" << QStringList{"A", "AB"} << QStringList{Echo("A"), Echo("AB")} << QStringList{"AB", "A", ""} << 0 << none;
    // Typing in the box leaves the initial empty entry alone, which is why it ends up last. The
    // box still shows "A" after the first sending, so typing B makes "AB" and the second line is
    // "AB", not "B".
    QTest::newRow("enter in the box's text field sends once every time") << "field-type:A|field-enter|field-type:B|field-enter" << QStringList{"A", "AB"} << QStringList{Echo("A"), Echo("AB")} << QStringList{"AB", "A", ""} << 0 << none;
    // The command goes on top of the working entry, so the typed "hi" stays below it at index 1.
    // As a command it is not echoed.
    QTest::newRow("whisper to the selected member") << "select:friend|type:hi|whisper" << QStringList{"/w friend hi"} << QStringList{} << QStringList{"/w friend hi", "hi"} << 0 << none;
    QTest::newRow("whisper with an empty input ends in a blank") << "select:friend|whisper" << QStringList{"/w friend "} << QStringList{} << QStringList{"/w friend ", ""} << 0 << none;
    // One blank separates the name from the text and the other was typed: "/w friend" + " " + " hi
    // ".
    QTest::newRow("whisper keeps the input's blanks") << "select:friend|type: hi |whisper" << QStringList{"/w friend  hi "} << QStringList{} << QStringList{"/w friend  hi ", " hi "} << 0 << none;
    // The empty name leaves its two separating blanks side by side, "/w " + "" + " hi".
    QTest::newRow("whisper with no member selected") << "type:hi|whisper-unselected" << QStringList{"/w  hi"} << QStringList{} << QStringList{"/w  hi", "hi"} << 0 << none;
    // The typed x is not part of the command. It leaves the input line but survives as the former
    // working entry at index 1.
    QTest::newRow("info on the selected member clears the input") << "select:friend|type:x|info" << QStringList{"/whois friend"} << QStringList{} << QStringList{"/whois friend", "x"} << 0 << none;
    QTest::newRow("info with no member selected") << "info-unselected" << QStringList{"/whois "} << QStringList{} << QStringList{"/whois ", ""} << 0 << none;
    // clang-format on

    // No length limit of Qt's own on the way through the history box. On
    // the wire, a word this long goes out in pieces the server takes.
    const QString longInput = QString(40000, QLatin1Char('x')) + QLatin1Char('y');
    // 40000 characters in pieces of 160 make exactly 250 pieces, and the y after them makes a
    // 251st of its own. Each piece is also echoed as a line of its own, while the history keeps
    // the input as one entry.
    QStringList pieces(250, QString(160, QLatin1Char('x')));
    pieces << QStringLiteral("y");
    QStringList pieceEchoes;
    for (const QString& piece : pieces)
        pieceEchoes << Echo(piece);
    // clang-format off
    QTest::newRow("a long input comes back whole") << "paste:" + longInput.chopped(1) + "|type:y|enter|down" << pieces << pieceEchoes << QStringList{"", longInput} << 1 << longInput;
    // clang-format on

    // Twelve inputs: the working entry and the last nine, newest first.
    QStringList twelve, sent, echoes, items{""};
    // Every line is typed and sent with Enter, so each one passes through the working entry and is
    // pushed down by the next.
    for (int i = 1; i <= 12; ++i) {
        const QString text = QStringLiteral("line%1").arg(i);
        twelve << QStringLiteral("type:") + text << QStringLiteral("enter");
        sent << text;
        echoes << Echo(text);
    }
    // line12 down to line4 are nine entries, which with the empty working entry makes ten. line1
    // to line3 have dropped off the end.
    for (int i = 12; i >= 4; --i)
        items << QStringLiteral("line%1").arg(i);
    // clang-format off
    QTest::newRow("twelve inputs keep the last nine") << twelve.join(QLatin1Char('|')) << sent << echoes << items << 0 << none;
    // clang-format on
}

void TestInputHistory::history() {
    QFETCH(QString, script);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, echoes);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    QFETCH(QString, input);

    // A new window for each row, so every script starts from the single empty entry with nothing
    // selected.
    TFormHarness session(kSessionSetUp);
    QVERIFY(session.LogIn({.Account = kAccount}));
    // Gives the scripts a member to pick: "select:friend" needs the name in the list before the
    // first step runs.
    session.Gateway.SendSegment("1007 CHANNEL \"Public Chat\"\r\n1001 USER friend 0010 [CHAT]\r\n");
    QCOMPARE(session.MemberNames(), QStringList{"friend"});
    // Drops the bytes of the login, so that what is received from here on comes from the script
    // alone. The line count below does the same for the log.
    session.Gateway.ClearReceived();
    const int linesBefore = int(session.LogLines().size());

    // The bar separates steps, so a script cannot type or paste one.
    for (const QString& step : script.split(QLatin1Char('|')))
        RunStep(session, step);
    session.SendWaitingLines();

    // Retried because the bytes reach the gateway through a socket. The window's own state is
    // compared once, after the wire has settled.
    QTRY_COMPARE(SentLines(session.Gateway.Received()), sent);
    QCOMPARE(session.LogLines().mid(linesBefore), echoes);
    QCOMPARE(HistoryItems(session.Form->ComboInput), items);
    QCOMPARE(session.Form->ComboInput->currentIndex(), selected);
    QCOMPARE(session.Form->MemoInput->toPlainText(), input);
}

// The whisper and info buttons name the member with the bytes the server
// sent; only the history shows them as text. Control bytes are removed from
// the line as from any input, and kept in the history entry.
void TestInputHistory::memberCommandsNameTheMemberAsSent_data() {
    // The member is given as raw bytes and the button as a step name for RunStep(). The wire line
    // is compared as bytes with its CR LF, the history entry as text.
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("entry");
    // clang-format off
    QTest::newRow("whisper, a name beyond ASCII") << QByteArray("J\xFCrgen") << "whisper" << QByteArray("/w J\xFCrgen hi\r\n") << QStringLiteral("/w J\u00FCrgen hi");
    // Byte 81 has no character in Windows-1252. The entry shows it as U+0081, and the wire still
    // carries the byte 81. The escape ends at the y because that is no hex digit; a letter from a
    // to f there would be read as part of it.
    QTest::newRow("whisper, a byte the code page leaves undefined") << QByteArray("x\x81y") << "whisper" << QByteArray("/w x\x81y hi\r\n") << QStringLiteral("/w x\u0081y hi");
    // The two views part here: the wire line loses the control byte and reads "bob", while the
    // entry keeps U+0001 between b and o.
    QTest::newRow("whisper, a control byte in the name") << QByteArray("b\x01ob") << "whisper" << QByteArray("/w bob hi\r\n") << QStringLiteral("/w b\u0001ob hi");
    // Byte 80 is the euro sign in Windows-1252, so the entry shows U+20AC while the wire keeps the
    // single byte. The "hi" that the test types first has no part in an info command.
    QTest::newRow("info, a name beyond ASCII") << QByteArray("\x80uro") << "info" << QByteArray("/whois \x80uro\r\n") << QStringLiteral("/whois \u20ACuro");
    // clang-format on
}

void TestInputHistory::memberCommandsNameTheMemberAsSent() {
    QFETCH(QByteArray, member);
    QFETCH(QString, button);
    QFETCH(QByteArray, sent);
    QFETCH(QString, entry);
    TFormHarness session(kSessionSetUp);
    QVERIFY(session.LogIn({.Account = kAccount}));
    session.Gateway.SendSegment("1007 CHANNEL \"Public Chat\"\r\n1001 USER " + member +
                                " 0010 [CHAT]\r\n");
    QTRY_COMPARE(session.MemberNames().size(), 1);
    session.Gateway.ClearReceived();
    // Picks the name as the list shows it, so the test needs no decoding of its own for the bytes
    // it sent.
    session.SelectMember(session.MemberNames().front());
    // A click on a disabled button would do nothing, and the failure would then only show up as a
    // missing wire line.
    QVERIFY(session.Form->ButtonWhisper->isEnabled());
    RunStep(session, QStringLiteral("type:hi"));
    RunStep(session, button);
    session.SendWaitingLines();
    // Compared as bytes, since decoding first could hide a name that was encoded differently on
    // its way back.
    QTRY_COMPARE(session.Gateway.Received(), sent);
    // The click brings no key release to the input line, so the command is still in entry 0.
    QCOMPARE(session.Form->ComboInput->itemText(0), entry);
}

void TestInputHistory::historyStartsWithOneEmptyEntry() {
    TFormHarness session(kSessionSetUp);
    QCOMPARE(HistoryItems(session.Form->ComboInput), QStringList{""});
    // An entry exists but none is selected. The row "up with nothing selected does nothing" relies
    // on this start.
    QCOMPARE(session.Form->ComboInput->currentIndex(), -1);
}

QTEST_MAIN(TestInputHistory)
#include "tst_inputhistory.moc"
