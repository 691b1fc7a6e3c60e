// Draws the member list with every client once active and once idle and
// saves it as a PNG, to judge the icons by eye:
//
//   QT_QPA_PLATFORM=offscreen pelbo_channelview_shot <file.png>

#include "TImageList.h"
#include "TPelboChannelView.h"

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelbo_channelview_shot <file.png>\n");
        return 2;
    }
    QApplication app(argc, argv);

    // The side panel of the main window: 130 pixels wide, 11-pixel font.
    QWidget panel;
    panel.resize(130, 400);
    QFont font = panel.font();
    font.setPixelSize(11);
    panel.setFont(font);

    const TImageList images = TImageList::ClientImages();
    const QStringList names = ClientImageNames();
    TPelboChannelView view(&panel);
    QTime now(12, 0, 0);
    view.Clock = [&now] { return now; };
    view.Monotonic = [&now] { return now.msecsSinceStartOfDay(); };
    view.SetColor(Qt::black);
    view.SetFontColor(QColor(0xC0, 0xC0, 0xC0));
    view.SetImages(images, names);
    view.SetIdleTime(180);
    view.NewChannel(QStringLiteral("Public Chat"));

    const char* const tags[] = {"Default", "[CHAT]", "[DRTL]", "[D2DV]", "[D2XP]", "[STAR]",
                                "[SEXP]",  "[SSHR]", "[W2BN]", "[WAR3]", "[W3XP]"};
    for (const char* tag : tags)
        view.AddUser("idle " + std::string(tag), tag);
    now = QTime(12, 3, 1);
    view.DoIdleTimer();
    for (const char* tag : tags)
        view.AddUser(tag, tag);
    view.ListView->SelectRow(13);

    panel.resize(130, view.ListView->Header()->height() +
                          view.ListView->RowHeight() * view.ListView->RowCount() + 4);
    panel.show();
    QApplication::processEvents();
    if (!panel.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "pelbo_channelview_shot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
