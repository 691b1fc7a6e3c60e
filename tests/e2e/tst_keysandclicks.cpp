// Where the keyboard goes in a session, and what a double click on the
// connect button does: the real window logged in at the loopback gateway,
// driven by key events that follow the focus as a keyboard's do.

#include "TFormHarness.h"

#include <QClipboard>
#include <QScrollBar>
#include <QStyleHints>

namespace {

// A key stroke sent to whichever control has the focus at its press, and
// its release to whichever has it then.
void Stroke(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    // The first form leaves the text to be derived from the key code. The second carries it
    // explicitly, which is needed where the code does not tell the character, as with Key_unknown
    // and "ä". The cast picks the widget overload, since a bare nullptr would fit the window
    // overload as well.
    if (text.isEmpty())
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key(key), modifiers);
    else
        QTest::sendKeyEvent(QTest::Click, static_cast<QWidget*>(nullptr), Qt::Key(key), text,
                            modifiers);
}

// Entries from the top down: the working entry first, then the sent lines with the newest at index
// 1.
QStringList HistoryItems(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The login's second half, after the preamble: the server's name line.
bool FinishLogIn(TFormHarness& session) {
    // The caller must have brought the connection past the preamble. The Disconnect button
    // becoming visible is taken as the sign of the finished login; if it does not appear within
    // the waiting time, the result is false.
    session.Gateway.SendSegment("2010 NAME abc\r\n");
    return QTest::qWaitFor([&session] { return session.Form->ButtonDisconnect->isVisible(); },
                           TFormHarness::kWaitMs);
}

// A click of the left button whose press and release the window system
// stamped at the given milliseconds.
// With press: the press as the second of a double click, which X11 brings
// as the double click alone.
void ClickStamped(QWidget* button, quint64 at, QEvent::Type press = QEvent::MouseButtonPress) {
    const QPointF local = button->rect().center();
    const QPointF global = button->mapToGlobal(local);
    // For a double click the first event is MouseButtonDblClick in place of the ordinary press,
    // not in addition to it. The release is the same in both cases.
    for (const QEvent::Type type : {press, QEvent::MouseButtonRelease}) {
        // The left button causes both events, but the set of buttons held down contains it only
        // during the press; by the release it is already up.
        QMouseEvent event(type, local, global, Qt::LeftButton,
                          type == press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // The stamp is set by hand, so a test can place two clicks any number of milliseconds
        // apart without waiting for that time to pass.
        event.setTimestamp(at);
        // sendEvent() delivers before it returns, so the event may live on the stack. Posting it
        // instead would need one allocated on the heap.
        QApplication::sendEvent(button, &event);
    }
}

} // namespace

class TestKeysAndClicks : public QObject {
    Q_OBJECT
private slots:
    void focusAtLogin_data();
    void focusAtLogin();
    void keyTypedInTheLog_data();
    void keyTypedInTheLog();
    void memberListKeepsItsTypeAhead();
    void pageKeysInTheInputLineScrollTheLog();
    void tabKeepsTheTypedText_data();
    void tabKeepsTheTypedText();
    void clickOnTheButtonThatTookItsPlace_data();
    void clickOnTheButtonThatTookItsPlace();
    void clickWithoutTheMouse();
};

// Both columns hold object names, because the test finds the controls with findChild(). An empty
// name stands for no focus at all.
void TestKeysAndClicks::focusAtLogin_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("expected");
    // The title bar is where the focus rests when no control holds it.
    // clang-format off
    QTest::newRow("title bar") << "PanelControl" << "MemoInput";
    QTest::newRow("nothing") << "" << "MemoInput";
    QTest::newRow("a button clicked") << "ButtonOptionsLoad" << "MemoInput";
    // An edit in use keeps the focus, as does the log in the next row, so a login does not pull
    // the keyboard away from someone typing or reading there. From the title bar, from a button or
    // from nowhere it goes to the input line.
    QTest::newRow("a connection edit") << "EditChannel" << "EditChannel";
    QTest::newRow("the log") << "RichEditChat" << "RichEditChat";
    // clang-format on
}

void TestKeysAndClicks::focusAtLogin() {
    QFETCH(QString, focus);
    QFETCH(QString, expected);
    TFormHarness session;
    TFormMain& form = *session.Form;
    // Key strokes sent without a target follow the application's focus, which exists only while a
    // window is active.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The login is halted after the preamble so that the focus can be placed before the server's
    // name line completes it.
    QVERIFY(session.ConnectUntilPreamble());
    if (focus.isEmpty()) {
        if (QWidget* now = form.focusWidget())
            now->clearFocus();
        QVERIFY(!form.focusWidget());
    } else {
        form.findChild<QWidget*>(focus)->setFocus(Qt::MouseFocusReason);
        // Makes sure that the control really took the focus; otherwise the row would test another
        // starting point than its name says.
        QCOMPARE(form.focusWidget()->objectName(), focus);
    }
    QVERIFY(FinishLogIn(session));
    QCOMPARE(form.focusWidget()->objectName(), expected);
    // The focus is also proved by use: a key stroke with no target must arrive in the input line.
    if (expected == "MemoInput") {
        Stroke(Qt::Key_H, Qt::NoModifier, "h");
        QCOMPARE(form.MemoInput->toPlainText(), "h");
    }
}

// One key stroke in the log for each row, given by key code, modifiers and the text it carries.
// Expected texts begin with "a" because the test has typed that letter into the input line
// beforehand.
void TestKeysAndClicks::keyTypedInTheLog_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("paused");
    // What the input line holds afterwards; empty: the key stayed in the log.
    QTest::addColumn<QString>("typed");
    // Enumerators are turned into int because a value streamed into a row must have exactly the
    // type of its column.
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    // clang-format off
    QTest::newRow("letter") << int(Qt::Key_H) << none << "h" << false << "ah";
    QTest::newRow("capital") << int(Qt::Key_H) << int(Qt::ShiftModifier) << "H" << false << "aH";
    QTest::newRow("blank") << int(Qt::Key_Space) << none << " " << false << "a ";
    // The key code says nothing here. The character comes from the text of the event alone, and it
    // is still passed on.
    QTest::newRow("umlaut") << int(Qt::Key_unknown) << none << "ä" << false << "aä";
    // AltGr arrives as Control and Alt together with a printable text, so a held Control key alone
    // is no reason to keep a stroke in the log.
    QTest::newRow("AltGr on Windows") << int(Qt::Key_Q) << int(Qt::ControlModifier | Qt::AltModifier) << "@" << false << "a@";
    // The same letter as in the first row, but during a pause it is not passed on: focus and input
    // line stay as they were.
    QTest::newRow("letter while paused") << int(Qt::Key_H) << none << "h" << true << "";
    // Control with a letter carries a control character, here 03, and belongs to the log, which
    // copies with it.
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << "\x03" << false << "";
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << "\x01" << false << "";
    // The text is a printable "h", yet Alt alone keeps the stroke in the log, unlike Alt together
    // with Control.
    QTest::newRow("Alt+letter") << int(Qt::Key_H) << int(Qt::AltModifier) << "h" << false << "";
    QTest::newRow("Up") << int(Qt::Key_Up) << none << "" << false << "";
    QTest::newRow("PgUp") << int(Qt::Key_PageUp) << none << "" << false << "";
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << ctrl << "" << false << "";
    // Enter and Backspace do carry a text, but a control character, so neither sends nor edits the
    // input line from the log.
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << "\r" << false << "";
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << "\b" << false << "";
    // clang-format on
}

void TestKeysAndClicks::keyTypedInTheLog() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, paused);
    QFETCH(QString, typed);
    TFormHarness session;
    TFormMain& form = *session.Form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(session.LogIn());
    // Enough lines to overflow the log, so that the scrolling keys have somewhere to go.
    for (int i = 0; i < 100; ++i)
        form.AddInfoLine(QStringLiteral("line %1").arg(i));
    form.MemoInput->setFocus();
    // This stroke leaves "a" in the input line. A forwarded key must append to it, giving "ah" for
    // h, and a key kept in the log must leave it alone.
    Stroke(Qt::Key_A, Qt::NoModifier, "a");
    if (paused)
        session.Click(form.ButtonChatPause);
    TChatLogView& log = *form.RichEditChat;
    log.setFocus(Qt::MouseFocusReason);
    // Emptied first, so that the text compared after Ctrl+C can only come from the copy made in
    // this test.
    QApplication::clipboard()->clear();
    const int scrolledTo = log.verticalScrollBar()->value();

    Stroke(key, Qt::KeyboardModifiers(modifiers), text);
    if (typed.isEmpty()) {
        QCOMPARE(QApplication::focusWidget(), &log);
        QCOMPARE(form.MemoInput->toPlainText(), "a");
    } else {
        QCOMPARE(QApplication::focusWidget(), form.MemoInput);
        QCOMPARE(form.MemoInput->toPlainText(), typed);
        // The key's release reached the input line too: the working entry
        // holds what it shows.
        QCOMPARE(form.ComboInput->itemText(0), typed);
    }
    // The log's own keys still work there.
    if (key == Qt::Key_A && modifiers == Qt::ControlModifier) {
        // Ctrl+A must have selected something in the log first; with no selection, an empty
        // clipboard would match an empty text.
        QVERIFY(log.HasSelection());
        Stroke(Qt::Key_C, Qt::ControlModifier, "\x03");
        QCOMPARE(QApplication::clipboard()->text(), log.SelectedText());
    }
    // These three keys move towards the start of the log, so the scroll bar must stand above its
    // earlier position.
    if (key == Qt::Key_PageUp || key == Qt::Key_Up || key == Qt::Key_Home)
        QVERIFY(log.verticalScrollBar()->value() < scrolledTo);
}

void TestKeysAndClicks::memberListKeepsItsTypeAhead() {
    TFormHarness session;
    TFormMain& form = *session.Form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(session.LogInWithMembers({"xavier", "someone"}));
    session.Members()->setFocus(Qt::MouseFocusReason);
    // The list itself uses the letter: s jumps from "xavier" in row 0 to "someone" in row 1.
    // Unlike in the log, the letter is not passed on, so the input line stays empty.
    Stroke(Qt::Key_S, Qt::NoModifier, "s");
    QCOMPARE(QApplication::focusWidget(), session.Members());
    QCOMPARE(session.Members()->SelectedRow(), 1);
    QCOMPARE(form.MemoInput->toPlainText(), "");
}

void TestKeysAndClicks::pageKeysInTheInputLineScrollTheLog() {
    TFormHarness session;
    TFormMain& form = *session.Form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(session.LogIn());
    // The log must be longer than two pages, or the second PgUp would stop at the top and the sum
    // below would not come out.
    for (int i = 0; i < 1000; ++i)
        form.AddInfoLine(QStringLiteral("line %1").arg(i));
    form.MemoInput->setFocus();
    TFormHarness::Type(form.MemoInput, "abc");
    // Puts the cursor between b and c, at position 2. A page key handled by the input line itself
    // could move it, so the position shows who took the key.
    form.MemoInput->moveCursor(QTextCursor::PreviousCharacter);
    QVERIFY(form.RichEditChat->ShowsEnd());
    QScrollBar* bar = form.RichEditChat->verticalScrollBar();
    const int end = bar->value();
    QVERIFY(bar->pageStep() > 1);

    Stroke(Qt::Key_PageUp);
    Stroke(Qt::Key_PageUp);
    // Two pages up from the end and then one down must leave the log exactly one page above the
    // end. A further PgDn reaches the end again.
    QCOMPARE(bar->value(), end - 2 * bar->pageStep());
    Stroke(Qt::Key_PageDown);
    QCOMPARE(bar->value(), end - bar->pageStep());
    QCOMPARE(QApplication::focusWidget(), form.MemoInput);
    QCOMPARE(form.MemoInput->toPlainText(), "abc");
    QCOMPARE(form.MemoInput->textCursor().position(), 2);
    Stroke(Qt::Key_PageDown);
    QVERIFY(form.RichEditChat->ShowsEnd());
}

// Each row gives the steps, the control that has the focus at the end and the text then in the
// input line. The name "members" is no object name; the test turns it into the member list.
void TestKeysAndClicks::tabKeepsTheTypedText_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("typed");
    // clang-format off
    QTest::newRow("Tab, then typing on") << "type:ca|tab|type:rol" << "ComboInput" << "carol";
    QTest::newRow("Tab alone") << "type:ca|tab" << "ComboInput" << "ca";
    // Shift+Tab returns to the input line with the cursor behind "ca", so that "rol" continues the
    // word and does not replace it.
    QTest::newRow("Tab and back") << "type:ca|tab|backtab|type:rol" << "MemoInput" << "carol";
    QTest::newRow("Tab on to the members") << "type:ca|tab|tab|type:x" << "members" << "ca";
    // A paste brings no key release: the working entry is behind the line.
    QTest::newRow("pasted, then Tab") << "type:ca|paste:x|tab|type:y" << "ComboInput" << "caxy";
    // The "c" starts a new line after "ab" was sent. Typing on in the box must extend that line
    // and leave the history entry "ab" untouched.
    QTest::newRow("Tab after a sent line") << "type:ab|enter|type:c|tab|type:d" << "ComboInput" << "cd";
    // The box completes nothing from its entries: only a choice replaces.
    QTest::newRow("Tab with a longer entry in the history") << "type:carolina|enter|type:ca|tab|type:rol" << "ComboInput" << "carol";
    // Choosing an entry of the history replaces the line, as it should.
    QTest::newRow("an entry chosen") << "type:ab|enter|type:c|tab|down" << "ComboInput" << "ab";
    // clang-format on
}

void TestKeysAndClicks::tabKeepsTheTypedText() {
    QFETCH(QString, script);
    QFETCH(QString, focus);
    QFETCH(QString, typed);
    TFormHarness session;
    TFormMain& form = *session.Form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(session.LogInWithMembers({"xavier"}));
    form.MemoInput->setFocus(Qt::MouseFocusReason);
    for (const QString& step : script.split(QLatin1Char('|'))) {
        const QString arg = step.section(QLatin1Char(':'), 1);
        // The letters go to whichever control has the focus at that moment, so the same step types
        // into the input line, the box or the member list depending on the Tab steps before it.
        if (step.startsWith(QLatin1String("type:")))
            QTest::keyClicks(static_cast<QWidget*>(nullptr), arg);
        else if (step.startsWith(QLatin1String("paste:")))
            form.MemoInput->insertPlainText(arg);
        else if (step == "tab")
            Stroke(Qt::Key_Tab, Qt::NoModifier, "\t");
        else if (step == "backtab")
            Stroke(Qt::Key_Backtab, Qt::ShiftModifier);
        else if (step == "enter")
            Stroke(Qt::Key_Return, Qt::NoModifier, "\r");
        else if (step == "down")
            Stroke(Qt::Key_Down);
        else
            QFAIL(qPrintable("unknown step " + step));
    }
    QCOMPARE(QApplication::focusWidget(),
             focus == "members" ? session.Members() : form.findChild<QWidget*>(focus));
    // The input line is compared even when the focus ends in the history box: text typed there
    // must show up in the input line as well.
    QCOMPARE(form.MemoInput->toPlainText(), typed);
    // The sent line must still be at index 1, unchanged by the typing in the box. mid() gives an
    // empty list if there is no such entry, so that case fails the comparison and does not read
    // out of range.
    if (script.contains("type:ab|enter"))
        QCOMPARE(HistoryItems(form.ComboInput).mid(1, 1), QStringList{"ab"});
}

void TestKeysAndClicks::clickOnTheButtonThatTookItsPlace_data() {
    QTest::addColumn<bool>("connectFirst");
    QTest::addColumn<int>("gap");
    QTest::addColumn<bool>("acts");
    QTest::addColumn<bool>("asDoubleClick");
    // The limit comes from the platform, so the gaps are set relative to it. With an interval of
    // 400 ms, a second click after 399 ms is ignored and one after 400 ms acts.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QTest::newRow("Verbinden, Trennen at once") << true << 1 << false << false;
    QTest::newRow("Verbinden, Trennen in the interval") << true << interval - 1 << false << false;
    QTest::newRow("Verbinden, Trennen after it") << true << interval << true << false;
    // The second press arrives as a double-click event. It must be ignored like an ordinary press
    // within the interval.
    QTest::newRow("Verbinden, Trennen as a double click") << true << 200 << false << true;
    QTest::newRow("Trennen, Verbinden in the interval") << false << interval - 1 << false << false;
    QTest::newRow("Trennen, Verbinden after it") << false << interval << true << false;
}

void TestKeysAndClicks::clickOnTheButtonThatTookItsPlace() {
    QFETCH(bool, connectFirst);
    QFETCH(int, gap);
    QFETCH(bool, acts);
    QFETCH(bool, asDoubleClick);
    TFormHarness session;
    TFormMain& form = *session.Form;
    QVERIFY(session.Gateway.Listen());
    // Stamp of the first click. Only the distance to the second one matters, which is stamped at +
    // gap.
    const quint64 at = 1000000;
    if (connectFirst) {
        session.EnterLoginData();
        // The login starts with a stamped click, not through the harness, because the time of this
        // click is what the second one is measured against.
        ClickStamped(form.ButtonConnect, at);
        QVERIFY(session.Gateway.WaitForClient());
        QVERIFY(session.Gateway.WaitForReceived(1));
        QVERIFY(FinishLogIn(session));
    } else {
        QVERIFY(session.LogIn());
        // The reverse direction: the click on Disconnect takes effect at once and puts Connect in
        // its place, ready for the second click.
        ClickStamped(form.ButtonDisconnect, at);
        QVERIFY(!form.Client->Active());
        QVERIFY(form.ButtonConnect->isVisible());
    }
    const int linesBefore = session.LineCount();
    ClickStamped(connectFirst ? form.ButtonDisconnect : form.ButtonConnect, at + quint64(gap),
                 asDoubleClick ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress);
    if (connectFirst) {
        // A click that acts closes the connection, hides the button and leaves the window paused.
        // One that is ignored changes none of these and adds no line to the log.
        QCOMPARE(form.Client->Active(), !acts);
        QCOMPARE(form.ButtonDisconnect->isVisible(), !acts);
        QCOMPARE(form.Paused, acts);
        if (!acts)
            QCOMPARE(session.LineCount(), linesBefore);
    } else {
        QCOMPARE(session.LastLogLine().endsWith("*** Versuche zu verbinden .. "), acts);
        if (acts)
            QVERIFY(session.Gateway.WaitForConnections(2));
        // An ignored click must open no connection, and that can only be seen after giving an
        // unwanted one some time to arrive. The count is then still 1, or 2 if the click acted.
        QTest::qWait(50);
        QCOMPARE(session.Gateway.ConnectionCount(), acts ? 2 : 1);
    }
}

// A click by other means than the mouse is never the second of a double click.
void TestKeysAndClicks::clickWithoutTheMouse() {
    TFormHarness session;
    TFormMain& form = *session.Form;
    QVERIFY(session.Gateway.Listen());
    session.EnterLoginData();
    ClickStamped(form.ButtonConnect, 1000);
    QVERIFY(session.Gateway.WaitForClient());
    QVERIFY(session.Gateway.WaitForReceived(1));
    QVERIFY(FinishLogIn(session));
    // click() triggers the button without any mouse event, so there is no stamp to compare with
    // the one of the first click. It must disconnect although the real time since that click is
    // short.
    form.ButtonDisconnect->click();
    QVERIFY(!form.Client->Active());
}

QTEST_MAIN(TestKeysAndClicks)
#include "tst_keysandclicks.moc"
