#include "Main.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The text of the task-bar and task-switcher entries.
    QApplication::setApplicationDisplayName(kApplicationTitle);
    TFormMain window;
    window.show();
    return QApplication::exec();
}
