// The floor for any Qt Widgets window: an application object and one empty
// window of Pelbo's size, shown, and nothing else. With the argument "text"
// after the rest, the window shows one line of text: the floor for any
// window with text in it, which reads the system's fonts first.

#include "StartupProbe.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(688, 505);
    if (argc > 2 && std::strcmp(argv[2], "text") == 0)
        (new QLabel(QStringLiteral("Es sind 0 Zeilen im Chatpuffer."), &window))->move(8, 8);
    window.show();
    TStartupProbe probe(ProbeRestMs(argc, argv));
    return QApplication::exec();
}
