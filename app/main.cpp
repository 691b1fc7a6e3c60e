#include "Main.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(kApplicationTitle);
    TFormMain window;
    window.show();
    return QApplication::exec();
}
