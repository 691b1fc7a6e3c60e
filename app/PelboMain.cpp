#include "Main.h"
#include "StartUp.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    StartUp::ChoosePlatform();
    QApplication application(argc, argv);
    StartUp::SetUpApplication(application);
    TFormMain window;
    window.show();
    return QApplication::exec();
}
