#pragma once

// Runs a copy of the current test program on a screen of its own. The
// display scaling is fixed when a program starts, so every screen is a run
// of its own: on the offscreen platform with a screen of the given size in
// device pixels at the scale factor.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <vector>

// Screens of real sizes, at the display scalings of desktops and laptop
// panels: in device pixels, with the scale factor.
struct TTestScreen {
    QString Name;
    QSize Size;
    QString Scale;
};

inline std::vector<TTestScreen> TestScreens() {
    const auto screen = [](int width, int height, int scale) {
        QString name = QStringLiteral("%1 x %2").arg(width).arg(height);
        if (scale != 1)
            name += QStringLiteral(" at %1").arg(scale);
        return TTestScreen{name, QSize(width, height), QString::number(scale)};
    };
    return {screen(1920, 1080, 1), screen(2560, 1600, 2), screen(1024, 768, 1), screen(660, 480, 1),
            screen(1920, 1080, 3), screen(1366, 768, 2),  screen(1920, 1080, 5)};
}

// The screens as rows of the columns "screen" and "scale".
inline void AddTestScreens() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("scale");
    for (const TTestScreen& screen : TestScreens())
        QTest::newRow(qPrintable(screen.Name)) << screen.Size << screen.Scale;
}

// Starts this program again with childVariable set (and the variables of
// extra), on a screen of size at scale, and returns what it printed. On a
// failure to start or a non-zero exit: nothing, with the reason in failure.
inline std::optional<QByteArray> RunOnScreen(QSize size, const QString& scale,
                                             const char* childVariable,
                                             const QProcessEnvironment& extra, QString& failure) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        failure = QStringLiteral("no screen file");
        return std::nullopt;
    }
    file.write(
        QStringLiteral(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": %1, "height": %2}]})")
            .arg(size.width())
            .arg(size.height())
            .toUtf8());
    file.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen:configfile=") + config);
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    for (const QString& name : extra.keys())
        environment.insert(name, extra.value(name));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        failure =
            QStringLiteral("the copy on the screen failed: ") +
            QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
        return std::nullopt;
    }
    return child.readAllStandardOutput();
}
