// The main window as a screen reader meets it over the desktop's
// accessibility bus: it writes lines into its chat log, and more on request
// ("more" on standard input), until "quit".
#include "Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pelbo-atspi-peer"));
    TFormMain form;
    form.show();
    form.CheckTime->setChecked(false);
    form.AddInfoLine(QStringLiteral("erste Zeile"));
    form.AddInfoLine(QStringLiteral("zweite Zeile"));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    int round = 0;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        const ssize_t n = read(STDIN_FILENO, line, sizeof line - 1);
        const QByteArray command = n > 0 ? QByteArray(line, int(n)).trimmed() : "quit";
        if (command == "more") {
            ++round;
            form.AddInfoLine(QStringLiteral("Runde %1, a").arg(round));
            form.AddInfoLine(QStringLiteral("Runde %1, b").arg(round));
        } else if (command == "pause") {
            form.ButtonChatPauseClick();
        } else {
            application.quit();
        }
        std::printf("done %s\n", command.constData());
        std::fflush(stdout);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
