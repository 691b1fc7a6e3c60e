// Typing after the input bar goes, with a real keyboard and pointer on an
// X server: the keys go where X11 and Qt send them, not where a test says.

#include "TFormHarness.h"
#include "X11Check.h"

#include <QApplication>

namespace {

// The place is worked out when this is called, so the widget must already be laid out on screen;
// move and click then go to xdotool in one run.
QStringList ClickAt(const QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("click"), QStringLiteral("1")};
}

// The letter begins the member name xavier: a key that strayed into the member list could select
// that row.
QStringList TypeX() {
    return {QStringLiteral("key"), QStringLiteral("x")};
}

} // namespace

class TestFocusX11 : public QObject {
    Q_OBJECT
private slots:
    void typingAfterTheInputBarHides_data();
    void typingAfterTheInputBarHides();
    void enterInTheHistoryBox();
};

void TestFocusX11::typingAfterTheInputBarHides_data() {
    TFormHarness::AddWaysTheInputBarGoes();
}

// Each way must start with the keyboard in the input line, or hiding the bar would take no focus
// away.
void TestFocusX11::typingAfterTheInputBarHides() {
    QFETCH(QString, how);
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    QVERIFY(ExposedAndActive(form));
    QVERIFY(session.LogInWithMembers({"xavier", "someone"}));
    QVERIFY(XDoTool(ClickAt(form.MemoInput), false));
    QTRY_COMPARE(QApplication::focusWidget(), form.MemoInput);

    if (how == "pause") {
        QVERIFY(XDoTool(ClickAt(form.ButtonChatPause), false));
        QTRY_VERIFY(form.Paused);
    } else if (how == "disconnect") {
        QVERIFY(XDoTool(ClickAt(form.ButtonDisconnect), false));
        QTRY_VERIFY(form.Paused);
    } else {
        // The gateway's end closes here, so the log line is the sign that the form has handled it.
        session.Gateway.CloseClient();
        QTRY_COMPARE(session.LastLogLine(), QStringLiteral("*** Ausgeloggt"));
    }
    QVERIFY(!form.PanelChatInput->isVisible());
    QVERIFY(XDoTool(TypeX(), false));
    // A new log line between the two keys must not move the focus either.
    form.AddInfoLine(QStringLiteral("a notice"));
    QCOMPARE(QApplication::focusWidget(), form.PanelControl);
    QVERIFY(XDoTool(TypeX(), false));
    // That nothing happens can't be waited for as a condition, so a late key gets time to do harm
    // before the checks.
    QTest::qWait(100);
    QCOMPARE(session.Members()->SelectedRow(), -1);
    QVERIFY(!form.ButtonWhisper->isEnabled());
    QVERIFY(!form.ButtonInfo->isEnabled());
}

// Tab from the input line into the history box, and Enter there, twice.
void TestFocusX11::enterInTheHistoryBox() {
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    QVERIFY(ExposedAndActive(form));
    QVERIFY(session.LogIn());
    // Drops what the login sent, so that the count of line ends below covers the typed lines only.
    session.Gateway.ClearReceived();
    QVERIFY(XDoTool(ClickAt(form.MemoInput), false));
    QTRY_COMPARE(QApplication::focusWidget(), form.MemoInput);
    QVERIFY(XDoTool({QStringLiteral("key"), QStringLiteral("Tab")}, false));
    QTRY_VERIFY(form.ComboInput->hasFocus());
    QVERIFY(XDoTool({QStringLiteral("type"), QStringLiteral("ab")}, false));
    QVERIFY(XDoTool({QStringLiteral("key"), QStringLiteral("Return")}, false));
    QVERIFY(XDoTool({QStringLiteral("type"), QStringLiteral("c")}, false));
    QVERIFY(XDoTool({QStringLiteral("key"), QStringLiteral("Return")}, false));
    // Enter sends the line but leaves it in the box: "ab" goes out first, then "c" is added to it
    // and "abc" follows.
    QTRY_COMPARE(session.Gateway.Received().count("\r\n"), 2);
    QVERIFY(session.Gateway.Received().startsWith("ab\r\n"));
    QVERIFY(session.Gateway.Received().contains("abc\r\n"));
}

PELBO_X11_TEST_MAIN(TestFocusX11)
#include "tst_focus_x11.moc"
