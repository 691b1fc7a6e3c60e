// The floor for any Qt Widgets window: an application object and one empty
// window of Pelbo's size, shown, and nothing else.

#include "StartupProbe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(688, 505);
    window.show();
    TStartupProbe probe(ProbeRestMs(argc, argv));
    return QApplication::exec();
}
