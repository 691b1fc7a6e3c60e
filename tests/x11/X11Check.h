#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

// These programs run only where the X11 test step asks for them: on a
// desktop's own display a window manager would place and move the window.
inline bool X11TestsWanted() {
    if (qEnvironmentVariableIsEmpty("PELBO_X11_TESTS") || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("skipped: needs PELBO_X11_TESTS and an X display "
                   "(scripts/test.d/24-xvfb.sh)\n",
                   stdout);
        return false;
    }
    return true;
}

// Runs xdotool with the given commands. Blocking: the Qt event loop does
// not run meanwhile, so its events wait in the X queue and come as a burst,
// reported against where the window was before any of them was handled.
// Otherwise the event loop goes on, and its events meet the window's
// handling of the earlier ones.
inline bool XDoTool(const QStringList& arguments, bool blocking = true) {
    if (blocking)
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForStarted())
        return false;
    const bool ended =
        QTest::qWaitFor([&xdotool] { return xdotool.state() == QProcess::NotRunning; }, 30000);
    return ended && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// Waits for the window on screen, then makes it the active one: what
// xdotool types goes to the window that has the keyboard.
inline bool ExposedAndActive(QWidget& window) {
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// A main that skips (exit code 77 for CTest) where no X11 run is wanted.
#define PELBO_X11_TEST_MAIN(TestClass)                                                             \
    int main(int argc, char* argv[]) {                                                             \
        if (!X11TestsWanted())                                                                     \
            return 77;                                                                             \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
