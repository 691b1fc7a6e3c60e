#include "TFormHarness.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

namespace {

// Calls the title-bar handlers as a pointer at a screen position would,
// with the position inside the title bar where the window is now.
struct TPointer {
    TFormMain& Form;
    QWidget* Control;
    QPoint Screen;

    QPoint Local() const { return Control->mapFromGlobal(Screen); }
};

} // namespace

class TestChrome : public QObject {
    Q_OBJECT
private slots:
    void dragFollowsThePointer_data();
    void dragFollowsThePointer();
    void dragWithRealMouse();
    void burstOfMovesMeasuredAgainstTheOldPlace_data();
    void burstOfMovesMeasuredAgainstTheOldPlace();
    void emblemStartsNoDrag();
    void gripKeepsTheLowerLimit();
    void gripHasNoUpperLimit();
    void gripWithRealMouse();
    void windowSystemKeepsTheLowerLimit();
    void eachWindowMovesItself();
    void statusTextsRotate();
};

void TestChrome::dragFollowsThePointer_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("moves");
    QTest::newRow("left") << Qt::LeftButton << true;
    QTest::newRow("right") << Qt::RightButton << false;
    QTest::newRow("middle") << Qt::MiddleButton << false;
}

void TestChrome::dragFollowsThePointer() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, moves);
    TFormHarness f;
    TFormMain& form = *f.Form;
    TPointer pointer{form, form.PanelControl, form.PanelControl->mapToGlobal(QPoint(100, 10))};
    for (int drag = 0; drag < 2; ++drag) {
        const QPoint start = form.pos();
        QPoint p = pointer.Local();
        form.PanelControlMouseDown(form.PanelControl, button, {}, p.x(), p.y());
        pointer.Screen += QPoint(30, 10);
        p = pointer.Local();
        form.PanelControlMouseMove(form.PanelControl, {}, p.x(), p.y());
        const QPoint expected = moves ? start + QPoint(30, 10) : start;
        QCOMPARE(form.pos(), expected);
        // The move the system reports for the window under a resting pointer.
        p = pointer.Local();
        form.PanelControlMouseMove(form.PanelControl, {}, p.x(), p.y());
        QCOMPARE(form.pos(), expected);
        form.PanelControlMouseUp(form.PanelControl, button, {}, p.x(), p.y());
        QVERIFY(!form.Dragging);
        pointer.Screen += QPoint(-50, 40);
        p = pointer.Local();
        form.PanelControlMouseMove(form.PanelControl, {}, p.x(), p.y());
        QCOMPARE(form.pos(), expected);
    }
}

void TestChrome::dragWithRealMouse() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint start = form.pos();
    QTest::mousePress(form.PanelControl, Qt::LeftButton, {}, QPoint(100, 10));
    QVERIFY(form.Dragging);
    QTest::mouseMove(form.PanelControl, QPoint(130, 20));
    QTRY_COMPARE(form.pos(), start + QPoint(30, 10));
    QTest::mouseRelease(form.PanelControl, Qt::LeftButton, {}, QPoint(100, 10));
    QVERIFY(!form.Dragging);
}

void TestChrome::burstOfMovesMeasuredAgainstTheOldPlace_data() {
    QTest::addColumn<bool>("title");
    QTest::newRow("title bar") << true;
    QTest::newRow("grip") << false;
}

// A burst of moves as an X server reports it while the window is still
// catching up: each event's local position is measured against the place
// the control had before the burst, its screen position is the pointer's.
void TestChrome::burstOfMovesMeasuredAgainstTheOldPlace() {
    QFETCH(bool, title);
    TFormHarness f;
    TFormMain& form = *f.Form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget* control = title ? static_cast<QWidget*>(form.PanelControl) : form.PanelResize;
    const QRect start = form.geometry();
    const QPoint grab = title ? QPoint(100, 10) : QPoint(10, 10);
    const QPoint grabScreen = control->mapToGlobal(grab);
    const auto send = [&](QEvent::Type type, QPoint moved, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(grab + moved), QPointF(grabScreen + moved), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(control, &event);
    };
    const QPoint step(3, 1);
    send(QEvent::MouseButtonPress, {}, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 100; ++i)
        send(QEvent::MouseMove, step * i, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, step * 100, Qt::LeftButton, Qt::NoButton);
    if (title)
        QCOMPARE(form.geometry(), start.translated(step * 100));
    else
        QCOMPARE(form.geometry(), QRect(start.topLeft(), start.size() + QSize(300, 100)));
}

void TestChrome::emblemStartsNoDrag() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint start = form.pos();
    for (QWidget* spot :
         {static_cast<QWidget*>(form.Image1), static_cast<QWidget*>(form.PanelIcon)}) {
        QTest::mousePress(spot, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!form.Dragging);
        QTest::mouseMove(spot, QPoint(13, 13));
        QTest::mouseRelease(spot, Qt::LeftButton, {}, QPoint(13, 13));
        QCOMPARE(form.pos(), start);
    }
}

void TestChrome::gripKeepsTheLowerLimit() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    TPointer pointer{form, form.PanelResize, form.PanelResize->mapToGlobal(QPoint(10, 10))};
    const QPoint grabbed = pointer.Screen;
    const QPoint topLeft = form.pos();
    QPoint p = pointer.Local();
    form.PanelResizeMouseDown(form.PanelResize, Qt::LeftButton, {}, p.x(), p.y());
    const auto moveTo = [&](QPoint screen) {
        pointer.Screen = screen;
        const QPoint local = pointer.Local();
        form.PanelResizeMouseMove(form.PanelResize, {}, local.x(), local.y());
    };
    moveTo(grabbed + QPoint(-1000, 0));
    QCOMPARE(form.size(), QSize(400, 505));
    // The height still follows.
    moveTo(grabbed + QPoint(-1000, 20));
    QCOMPARE(form.size(), QSize(400, 525));
    // Back to the grab point on the narrowed window: no growth yet, then growth.
    moveTo(grabbed + QPoint(400 - 688, 20));
    QCOMPARE(form.size(), QSize(400, 525));
    moveTo(grabbed + QPoint(400 - 688 + 7, 20));
    QCOMPARE(form.size(), QSize(407, 525));
    moveTo(grabbed + QPoint(0, -1000));
    QCOMPARE(form.size(), QSize(688, 300));
    QCOMPARE(form.pos(), topLeft);
    form.PanelResizeMouseUp(form.PanelResize, Qt::RightButton, {}, 0, 0);
    QVERIFY(!form.Resizing);
    moveTo(grabbed + QPoint(100, 100));
    QCOMPARE(form.size(), QSize(688, 300));
    // Only the left button starts a resize.
    form.PanelResizeMouseDown(form.PanelResize, Qt::RightButton, {}, 10, 10);
    QVERIFY(!form.Resizing);
}

void TestChrome::gripHasNoUpperLimit() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    form.resize(400, 300);
    form.PanelResizeMouseDown(form.PanelResize, Qt::LeftButton, {}, 10, 10);
    form.PanelResizeMouseMove(form.PanelResize, {}, 3010, 2010);
    QCOMPARE(form.size(), QSize(3400, 2300));
    // The grip stays in the corner.
    QCOMPARE(form.PanelResize->mapTo(&form, QPoint(19, 19)), QPoint(3400 - 2, 2300 - 2));
}

void TestChrome::gripWithRealMouse() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mousePress(form.PanelResize, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(form.Resizing);
    QTest::mouseMove(form.PanelResize, QPoint(30, 25));
    QTRY_COMPARE(form.size(), QSize(708, 520));
    // Off the grip the moves still come to it: the pointer is captured.
    QTest::mouseMove(form.PanelResize, QPoint(-200, 10));
    QTRY_COMPARE(form.size(), QSize(498, 520));
    QTest::mouseRelease(form.PanelResize, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!form.Resizing);
}

// The window system is told the lower limit too, so that neither it nor a
// program that sizes windows can make the window smaller than the grip can.
void TestChrome::windowSystemKeepsTheLowerLimit() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowHandle()->minimumSize(), QSize(400, 300));
    form.resize(1, 1);
    QCOMPARE(form.size(), QSize(400, 300));
    // The grip still leaves 400 x 300.
    form.PanelResizeMouseDown(form.PanelResize, Qt::LeftButton, {}, 10, 10);
    form.PanelResizeMouseMove(form.PanelResize, {}, 30, -5);
    QCOMPARE(form.size(), QSize(420, 300));
}

// Tests make several windows: the title bar and the grip move and size their
// own window, not the one created last, also once that one is gone.
void TestChrome::eachWindowMovesItself() {
    TFormHarness first;
    auto second = std::make_unique<TFormHarness>();
    TFormMain& form = *first.Form;
    const QRect other = second->Form->geometry();
    for (int round = 0; round < 2; ++round) {
        const QRect start = form.geometry();
        form.PanelControlMouseDown(form.PanelControl, Qt::LeftButton, {}, 100, 10);
        form.PanelControlMouseMove(form.PanelControl, {}, 130, 20);
        form.PanelControlMouseUp(form.PanelControl, Qt::LeftButton, {}, 130, 20);
        QCOMPARE(form.pos(), start.topLeft() + QPoint(30, 10));
        form.PanelResizeMouseDown(form.PanelResize, Qt::LeftButton, {}, 5, 5);
        form.PanelResizeMouseMove(form.PanelResize, {}, 45, 25);
        form.PanelResizeMouseUp(form.PanelResize, Qt::LeftButton, {}, 45, 25);
        QCOMPARE(form.size(), start.size() + QSize(40, 20));
        if (second)
            QCOMPARE(second->Form->geometry(), other);
        second.reset();
    }
}

void TestChrome::statusTextsRotate() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    const QStringList texts = TFormMain::HelpTexts();
    QCOMPARE(texts.size(), 3);
    QCOMPARE(texts.at(0), QStringLiteral("Hallo User .. Willkommen im Pelbo!"));
    QVERIFY(texts.at(1).contains(QStringLiteral("@example.org")));
    QCOMPARE(form.PanelStatus2->Caption(), texts.at(2));
    // Ticking every 10 s from the start, on time: a coarse timer may come
    // half a second late.
    QVERIFY(form.TimerHelp->isActive());
    QCOMPARE(form.TimerHelp->interval(), 10000);
    QCOMPARE(form.TimerHelp->timerType(), Qt::PreciseTimer);
    const int expected[] = {0, 1, 2, 0, 1};
    for (int index : expected) {
        form.TimerHelpTimer(form.TimerHelp);
        QCOMPARE(form.PanelStatus2->Caption(), texts.at(index));
        QCOMPARE(form.TimerHelp->Tag, (index + 1) % 3);
    }
}

QTEST_MAIN(TestChrome)
#include "tst_chrome.moc"
