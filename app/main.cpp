#include "Main.h"
#include "PelboVersion.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The text of the task-bar and task-switcher entries.
    QApplication::setApplicationDisplayName(kApplicationTitle);
    // Matches the installed desktop entry, so desktops pair window and entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(PELBO_APP_ID));
    TFormMain window;
    window.show();
    return QApplication::exec();
}
