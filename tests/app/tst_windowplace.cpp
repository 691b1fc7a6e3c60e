// Where the window opens on screens of real sizes, at the display scalings
// of desktops and laptop panels. The scaling is fixed when a program
// starts, so each screen is a run of its own: the test starts itself on the
// offscreen platform with that screen and reads back where the window went.

#include "Main.h"
#include "TScreenRun.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <optional>

namespace {

constexpr char kChildVariable[] = "PELBO_WINDOWPLACE_CHILD";

QString RectText(const QRect& r) {
    return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// In the started copy: the window shown, then one line of rectangles in
// the screen's own coordinates: the window, the screen's free area, the
// window's minimum as the window system has it, and "Verbinden".
int ShowWindowAndReport(int argc, char* argv[]) {
    QApplication application(argc, argv);
    TFormMain form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    const QRect available = form.screen()->availableGeometry();
    const QSize minimum = form.windowHandle()->minimumSize();
    const QRect connect(form.ButtonConnect->mapToGlobal(QPoint(0, 0)), form.ButtonConnect->size());
    std::printf("%s\n",
                qPrintable(RectText(form.geometry()) + QLatin1Char(' ') + RectText(available) +
                           QLatin1Char(' ') + RectText(QRect(QPoint(0, 0), minimum)) +
                           QLatin1Char(' ') + RectText(connect)));
    return 0;
}

struct TPlacement {
    QRect Window, Available, Minimum, Connect;
};

// Starts a copy of this test on a screen of size (device pixels) at the
// scale factor, and reads its report.
std::optional<TPlacement> PlacementOn(QSize size, const QString& scale, QString& failure) {
    const std::optional<QByteArray> report =
        RunOnScreen(size, scale, kChildVariable, QProcessEnvironment(), failure);
    if (!report)
        return std::nullopt;
    const QStringList numbers = QString::fromLatin1(*report).trimmed().split(QLatin1Char(' '));
    if (numbers.size() != 16) {
        failure = QStringLiteral("unreadable report: ") + numbers.join(QLatin1Char(' '));
        return std::nullopt;
    }
    const auto rect = [&numbers](int at) {
        return QRect(numbers[at].toInt(), numbers[at + 1].toInt(), numbers[at + 2].toInt(),
                     numbers[at + 3].toInt());
    };
    return TPlacement{rect(0), rect(4), rect(8), rect(12)};
}

} // namespace

class TestWindowPlace : public QObject {
    Q_OBJECT
private slots:
    void opensWithinTheScreen_data();
    void opensWithinTheScreen();
};

void TestWindowPlace::opensWithinTheScreen_data() {
    QTest::addColumn<QSize>("screen"); // in device pixels
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QRect>("window"); // in the scaled pixels the window works in
    QTest::addColumn<QSize>("minimum");
    const QRect designed(570, 164, 688, 505);
    const QSize minimum(400, 300);
    // clang-format off
    QTest::newRow("1920 x 1080, unscaled: as designed") << QSize(1920, 1080) << "1" << designed << minimum;
    QTest::newRow("2560 x 1600 at 2: as designed") << QSize(2560, 1600) << "2" << designed << minimum;
    QTest::newRow("1024 x 768: moved left") << QSize(1024, 768) << "1" << QRect(336, 164, 688, 505) << minimum;
    QTest::newRow("660 x 480: moved and shrunk") << QSize(660, 480) << "1" << QRect(0, 0, 660, 480) << minimum;
    QTest::newRow("1920 x 1080 at 3: moved and shrunk") << QSize(1920, 1080) << "3" << QRect(0, 0, 640, 360) << minimum;
    QTest::newRow("1366 x 768 at 2: moved and shrunk") << QSize(1366, 768) << "2" << QRect(0, 0, 683, 384) << minimum;
    QTest::newRow("1920 x 1080 at 5: the screen, below the minimum") << QSize(1920, 1080) << "5" << QRect(0, 0, 384, 216) << QSize(384, 216);
    // clang-format on
}

void TestWindowPlace::opensWithinTheScreen() {
    QFETCH(QSize, screen);
    QFETCH(QString, scale);
    QFETCH(QRect, window);
    QFETCH(QSize, minimum);
    QString failure;
    const std::optional<TPlacement> placement = PlacementOn(screen, scale, failure);
    QVERIFY2(placement, qPrintable(failure));
    QCOMPARE(placement->Window, window);
    QCOMPARE(placement->Minimum.size(), minimum);
    QVERIFY(placement->Available.contains(placement->Window));
    QVERIFY(placement->Available.contains(placement->Connect));
}

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsSet(kChildVariable))
        return ShowWindowAndReport(argc, argv);
    QCoreApplication application(argc, argv);
    TestWindowPlace test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowplace.moc"
