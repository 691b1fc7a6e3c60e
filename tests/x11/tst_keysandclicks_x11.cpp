// Keys, clicks, the primary selection and the request for attention with a
// real keyboard and pointer on an X server: double clicks as the X server
// times them, the selection as other programs read it, the alert as the
// window system holds it.

#include "TChatLog.h"
#include "TChatLogView.h"
#include "TFormHarness.h"
#include "X11Check.h"

#include <QApplication>
#include <QClipboard>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleHints>
#include <QWindow>
#include <memory>
#include <qpa/qplatformwindow.h>

namespace {

QStringList MoveTo(const QWidget* widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

QStringList ClickAt(const QWidget* widget) {
    return MoveTo(widget, widget->rect().center()) +
           QStringList{QStringLiteral("click"), QStringLiteral("1")};
}

// What a middle click in another program would paste.
QString PrimarySelection() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")});
    if (!xclip.waitForStarted())
        return QStringLiteral("(no xclip)");
    // The event loop runs meanwhile: this program answers for its selection.
    if (!QTest::qWaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; }, 10000))
        return QStringLiteral("(xclip hangs)");
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

bool AlertShown(const TFormMain& form) {
    const QWindow* window = form.windowHandle();
    return window && window->handle() && window->handle()->isAlertState();
}

} // namespace

class TestKeysAndClicksX11 : public QObject {
    Q_OBJECT
private slots:
    void doubleClickOnVerbinden();
    void typingAfterAClickIntoTheLog();
    void selectionIsThePrimarySelection_data();
    void selectionIsThePrimarySelection();
    void selectAllOfABigLog();
    void whisperInTheBackground_data();
    void whisperInTheBackground();
};

// The gateway logs in at once, and the second click of the double click
// lands on "Trennen", which has taken the place of "Verbinden". The
// interval is long here, so that a slow machine's login still fits into it.
void TestKeysAndClicksX11::doubleClickOnVerbinden() {
    QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(3000);
    const auto restore = qScopeGuard([&] { hints->setMouseDoubleClickInterval(interval); });
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(session.Gateway.Listen());
    bool answered = false;
    session.Gateway.OnClientBytes = [&](int, const QByteArray&) {
        if (!std::exchange(answered, true))
            session.Gateway.SendSegment("2010 NAME abc\r\n" + kChannelAnswer, 0);
    };
    session.EnterLoginData();
    QVERIFY(XDoTool(ClickAt(form.ButtonConnect), false));
    QTRY_VERIFY(form.ButtonDisconnect->isVisible());
    QVERIFY(XDoTool({QStringLiteral("click"), QStringLiteral("1")}, false));
    QTest::qWait(300);
    QVERIFY(form.ButtonDisconnect->isVisible());
    QVERIFY(form.Client->Active());
    QVERIFY(!form.Paused);
    QVERIFY(!session.LogShows(QStringLiteral("*** Ausgeloggt")));
    // A later click on "Trennen" is one of its own.
    hints->setMouseDoubleClickInterval(1);
    QTest::qWait(10);
    QVERIFY(XDoTool({QStringLiteral("click"), QStringLiteral("1")}, false));
    QTRY_VERIFY(!form.Client->Active());
    QVERIFY(form.ButtonConnect->isVisible());
}

// A click into the log to read, then typing: the letters start a line in
// the input line, and Tab there keeps them.
void TestKeysAndClicksX11::typingAfterAClickIntoTheLog() {
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    QVERIFY(ExposedAndActive(form));
    QVERIFY(session.LogIn());
    QVERIFY(XDoTool(ClickAt(form.RichEditChat), false));
    QTRY_COMPARE(QApplication::focusWidget(), form.RichEditChat);
    QVERIFY(XDoTool({QStringLiteral("type"), QStringLiteral("ca")}, false));
    QTRY_COMPARE(form.MemoInput->toPlainText(), QStringLiteral("ca"));
    QCOMPARE(QApplication::focusWidget(), form.MemoInput);
    QVERIFY(XDoTool({QStringLiteral("key"), QStringLiteral("Tab")}, false));
    QTRY_COMPARE(QApplication::focusWidget(), form.ComboInput);
    QVERIFY(XDoTool({QStringLiteral("type"), QStringLiteral("rol")}, false));
    QTRY_COMPARE(form.MemoInput->toPlainText(), QStringLiteral("carol"));
    QVERIFY(XDoTool({QStringLiteral("key"), QStringLiteral("Return")}, false));
    QVERIFY(session.Gateway.WaitForReceivedSuffix("carol\r\n"));
}

void TestKeysAndClicksX11::selectionIsThePrimarySelection_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("selected");
    // clang-format off
    QTest::newRow("drag") << "drag" << "alpha";
    QTest::newRow("double click") << "double" << "beta";
    QTest::newRow("Ctrl+A") << "all" << "";
    // clang-format on
}

void TestKeysAndClicksX11::selectionIsThePrimarySelection() {
    QFETCH(QString, how);
    QFETCH(QString, selected);
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    QVERIFY(ExposedAndActive(form));
    QApplication::clipboard()->setText(QStringLiteral("held before"), QClipboard::Selection);
    form.AddInfoLine(QStringLiteral("alpha beta gamma"));
    TChatLogView& log = *form.RichEditChat;
    const qsizetype line = form.ChatLog->LineCount() - 1;
    QVERIFY(log.ShowsEnd());
    const QRect first = log.CharacterRect({line, 0});
    const QRect beta = log.CharacterRect({line, 7});
    QVERIFY(!first.isEmpty() && !beta.isEmpty());
    const QPoint start(first.left() + 1, first.center().y());
    if (how == "drag") {
        const QRect after = log.CharacterRect({line, 5});
        QVERIFY(XDoTool(MoveTo(log.viewport(), start) +
                            QStringList{QStringLiteral("mousedown"), QStringLiteral("1")},
                        false));
        QVERIFY(XDoTool(MoveTo(log.viewport(), QPoint(after.left() + 1, after.center().y())) +
                            QStringList{QStringLiteral("mouseup"), QStringLiteral("1")},
                        false));
    } else if (how == "double") {
        QVERIFY(XDoTool(MoveTo(log.viewport(), beta.center()) +
                            QStringList{QStringLiteral("click"), QStringLiteral("--repeat"),
                                        QStringLiteral("2"), QStringLiteral("--delay"),
                                        QStringLiteral("80"), QStringLiteral("1")},
                        false));
    } else {
        QVERIFY(XDoTool(MoveTo(log.viewport(), start) +
                            QStringList{QStringLiteral("click"), QStringLiteral("1"),
                                        QStringLiteral("key"), QStringLiteral("ctrl+a")},
                        false));
        selected = session.LogLines().join(QLatin1Char('\n'));
    }
    QTRY_COMPARE(log.SelectedText(), selected);
    QCOMPARE(PrimarySelection(), selected);
    // The clipboard of Ctrl+C is another one.
    QVERIFY(QApplication::clipboard()->text(QClipboard::Clipboard) != selected);
}

// Ctrl+A on a big log offers the selection without reading its lines;
// their text is built when a program asks, also once the view is gone, and
// a clear leaves nothing to paste, neither the old text nor a crash.
void TestKeysAndClicksX11::selectAllOfABigLog() {
    constexpr int kLines = 200000;
    TChatLog log;
    int stampsRead = 0;
    // Every line a stamp of its own, so that each line read reads one.
    log.SetStampText([&stampsRead](int second) {
        ++stampsRead;
        return QStringLiteral("[%1] ").arg(second);
    });
    auto view = std::make_unique<TChatLogView>(log);
    view->resize(400, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    log.OpenRound();
    for (int i = 0; i < kLines; ++i)
        log.Append(i % 86400, QStringLiteral("line %1").arg(i), TLineColor::Black);
    log.CloseRound();
    QCoreApplication::processEvents();
    QApplication::clipboard()->setText(QStringLiteral("held before"), QClipboard::Selection);

    stampsRead = 0;
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(view->HasSelection());
    QVERIFY2(stampsRead < 1000, qPrintable(QString::number(stampsRead)));
    const QString selected = view->SelectedText();
    QVERIFY(selected.startsWith(QStringLiteral("[0] line 0\n[1] line 1\n")));
    QVERIFY(selected.endsWith(QStringLiteral("\n[27199] line 199999")));

    view.reset();
    stampsRead = 0;
    QCOMPARE(PrimarySelection(), selected);
    QVERIFY(stampsRead >= kLines);
    log.Clear();
    QCOMPARE(PrimarySelection(), QString());
}

void TestKeysAndClicksX11::whisperInTheBackground_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("alert");
    const QByteArray whisper = "1004 WHISPER xavier 0010 \"psst\"\r\n";
    // clang-format off
    QTest::newRow("whisper, window behind another") << whisper << false << true;
    QTest::newRow("whisper, window active") << whisper << true << false;
    QTest::newRow("talk, window behind another") << QByteArray("1005 TALK xavier 0010 \"hi all\"\r\n") << false << false;
    // clang-format on
}

void TestKeysAndClicksX11::whisperInTheBackground() {
    QFETCH(QByteArray, line);
    QFETCH(bool, active);
    QFETCH(bool, alert);
    TFormHarness session(kSessionSetUp);
    TFormMain& form = *session.Form;
    QVERIFY(ExposedAndActive(form));
    QVERIFY(session.LogInWithMembers({"xavier"}));
    QWidget other;
    other.setGeometry(form.geometry().right() + 20, 40, 200, 100);
    if (!active) {
        other.show();
        QVERIFY(ExposedAndActive(other));
        QVERIFY(!form.isActiveWindow());
    }
    const int lines = session.LineCount();
    session.Gateway.SendSegment(line);
    QTRY_COMPARE(session.LineCount(), lines + 1);
    QTest::qWait(50);
    QCOMPARE(AlertShown(form), alert);
    if (alert) {
        // It lasts until the window is activated, and ends then.
        QTest::qWait(500);
        QVERIFY(AlertShown(form));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTRY_VERIFY(!AlertShown(form));
    }
}

PELBO_X11_TEST_MAIN(TestKeysAndClicksX11)
#include "tst_keysandclicks_x11.moc"
