// The title bar and the grip under a real X server, driven by bursts of
// pointer moves: the server reports each move against where the window was
// when the move happened, and Qt learns of the window's new place only later.

#include "TFormHarness.h"
#include "X11Check.h"

#include <QTest>

namespace {

// A press, count moves by step without a pause, and the release.
QStringList Burst(QPoint from, QPoint step, int count) {
    QStringList arguments{QStringLiteral("mousemove"), QString::number(from.x()),
                          QString::number(from.y()), QStringLiteral("mousedown"),
                          QStringLiteral("1")};
    for (int i = 0; i < count; ++i)
        arguments << QStringLiteral("mousemove_relative") << QStringLiteral("--")
                  << QString::number(step.x()) << QString::number(step.y());
    arguments << QStringLiteral("mouseup") << QStringLiteral("1");
    return arguments;
}

} // namespace

class TestChromeX11 : public QObject {
    Q_OBJECT
private slots:
    void dragFollowsABurst_data();
    void dragFollowsABurst();
    void gripFollowsABurst();
    void windowManagersAreToldTheLowerLimit();
};

void TestChromeX11::dragFollowsABurst_data() {
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("blocking");
    for (const bool blocking : {true, false}) {
        const char* how = blocking ? "queued" : "live";
        QTest::addRow("%s: 100 moves of 3,1", how) << QPoint(3, 1) << 100 << blocking;
        QTest::addRow("%s: 60 moves of -4,-2", how) << QPoint(-4, -2) << 60 << blocking;
        QTest::addRow("%s: 400 moves of 1,0", how) << QPoint(1, 0) << 400 << blocking;
    }
}

void TestChromeX11::dragFollowsABurst() {
    QFETCH(QPoint, step);
    QFETCH(int, count);
    QFETCH(bool, blocking);
    TFormHarness f;
    TFormMain& form = *f.Form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE(form.pos(), QPoint(570, 164));
    // Several drags, there and back, each from where the last one ended;
    // the pointer stays on the screen.
    for (int drag = 0; drag < 10; ++drag) {
        const QPoint start = form.pos();
        const QPoint move = drag % 2 == 0 ? step : -step;
        const QPoint grab = form.PanelControl->mapToGlobal(QPoint(100, 10));
        QVERIFY(XDoTool(Burst(grab, move, count), blocking));
        QTRY_VERIFY(!form.Dragging);
        QTest::qWait(100);
        QVERIFY2(form.pos() == start + move * count,
                 qPrintable(QStringLiteral("drag %1 ended at %2,%3, not at %4,%5")
                                .arg(drag)
                                .arg(form.pos().x())
                                .arg(form.pos().y())
                                .arg((start + move * count).x())
                                .arg((start + move * count).y())));
    }
}

void TestChromeX11::gripFollowsABurst() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect start(QPoint(570, 164), QSize(688, 505));
    QTRY_COMPARE(form.geometry(), start);
    const QPoint grab = form.PanelResize->mapToGlobal(QPoint(10, 10));
    QVERIFY(XDoTool(Burst(grab, QPoint(3, 2), 100)));
    QTRY_VERIFY(!form.Resizing);
    QTest::qWait(100);
    QCOMPARE(form.geometry(), QRect(start.topLeft(), start.size() + QSize(300, 200)));
    // Pulled far left and up: the lower limit holds, the corner stays put.
    const QPoint corner = form.PanelResize->mapToGlobal(QPoint(10, 10));
    QVERIFY(XDoTool(Burst(corner, QPoint(-20, -20), 60)));
    QTRY_VERIFY(!form.Resizing);
    QTest::qWait(100);
    QCOMPARE(form.geometry(), QRect(start.topLeft(), QSize(400, 300)));
}

// What a window manager (or xdotool windowsize) reads before it sizes the
// window: its size hints.
void TestChromeX11::windowManagersAreToldTheLowerLimit() {
    TFormHarness f;
    TFormMain& form = *f.Form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(form.winId()),
                                          QStringLiteral("WM_NORMAL_HINTS")});
    QVERIFY(xprop.waitForFinished(10000));
    const QString hints = QString::fromLatin1(xprop.readAllStandardOutput());
    QVERIFY2(hints.contains(QStringLiteral("program specified minimum size: 400 by 300")),
             qPrintable(hints));
}

PELBO_X11_TEST_MAIN(TestChromeX11)
#include "tst_chrome_x11.moc"
