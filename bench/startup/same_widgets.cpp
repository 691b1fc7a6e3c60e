// The floor for Pelbo's start window: the same visible widgets, texts and
// font requests, made from stock Qt widgets, each given its font after it
// is made, as a window built in the ordinary way is; no logic, no network,
// no images decoded. What any window with this content pays, whoever
// writes it.

#include "PelboVersion.h"
#include "StartupProbe.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

namespace {

// The faces the window asks for, in its order, at its pixel sizes.
QFont Font(int pixelSize, bool bold = false, const QString& family = QString()) {
    QFont font(family.isEmpty() ? QStringLiteral("MS Sans Serif") : family);
    if (family.isEmpty())
        font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                          QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                          QStringLiteral("Nimbus Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

template <class W> W* Place(W* widget, const QRect& geometry, const QFont& font) {
    widget->setGeometry(geometry);
    widget->setFont(font);
    return widget;
}

QLabel* Label(QWidget* parent, const QString& text, const QRect& geometry, const QFont& font) {
    return Place(new QLabel(text, parent), geometry, font);
}

QPushButton* Button(QWidget* parent, const QString& text, const QRect& geometry,
                    const QFont& font) {
    return Place(new QPushButton(text, parent), geometry, font);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("= Pelbo ="));
    // Where the window opens: over the pointer's place, as it does, so
    // that both show the cursor of the control below it.
    window.setGeometry(570, 164, 688, 505);
    window.setFont(Font(11));

    // The title bar: caption, emblem, the two glyph buttons.
    Label(&window, QStringLiteral("Pelbo v" PELBO_VERSION), QRect(25, 1, 620, 20), Font(13, true));
    QPixmap emblem(16, 16);
    emblem.fill(Qt::black);
    Label(&window, QString(), QRect(5, 3, 16, 16), Font(11))->setPixmap(emblem);
    Button(&window, QStringLiteral("0"), QRect(649, 2, 18, 18),
           Font(12, true, QStringLiteral("Webdings")));
    Button(&window, QStringLiteral("r"), QRect(667, 2, 18, 18),
           Font(12, false, QStringLiteral("Webdings")));

    // The options: title with its buttons, the connection data, two options.
    Label(&window, QStringLiteral("  ---== Optionen ==---"), QRect(9, 27, 532, 22), Font(13, true));
    Button(&window, QStringLiteral("laden"), QRect(393, 30, 60, 16), Font(11));
    Button(&window, QStringLiteral("speichern"), QRect(457, 30, 60, 16), Font(11));
    Button(&window, QStringLiteral("t"), QRect(521, 30, 16, 16),
           Font(11, true, QStringLiteral("Marlett")));
    auto connection = Place(new QGroupBox(QStringLiteral(" Verbindungsdaten  "), &window),
                            QRect(15, 55, 520, 66), Font(11, true));
    const QString captions[] = {QStringLiteral("Account:"), QStringLiteral("Passwort:"),
                                QStringLiteral("Server:"), QStringLiteral("Channel:")};
    const QString texts[] = {QString(), QString(), QStringLiteral("europe.battle.net"),
                             QStringLiteral("Public Chat")};
    for (int i = 0; i < 4; ++i) {
        const int x = i < 2 ? 8 : 200;
        const int y = i % 2 ? 42 : 18;
        Label(connection, captions[i], QRect(x, y, 49, 17), Font(11));
        auto edit =
            Place(new QLineEdit(texts[i], connection), QRect(x + 64, y, 113, 17), Font(11, true));
        edit->setFrame(false);
        if (i == 1)
            edit->setEchoMode(QLineEdit::Password);
    }
    auto options = Place(new QGroupBox(QStringLiteral(" Optionen "), &window),
                         QRect(15, 127, 520, 42), Font(11, true));
    Place(new QCheckBox(QStringLiteral(" Zeitanzeige "), options), QRect(16, 18, 169, 17), Font(11))
        ->setChecked(true);
    Place(new QCheckBox(QStringLiteral(" Betreten/Verlassen anzeigen"), options),
          QRect(208, 18, 169, 17), Font(11))
        ->setChecked(true);

    // The chat: title, pause button, the empty log.
    Label(&window, QStringLiteral("---== Chat ==---"), QRect(9, 181, 532, 22), Font(13, true));
    Button(&window, QStringLiteral(";"), QRect(521, 184, 16, 16),
           Font(12, false, QStringLiteral("Webdings")));
    auto border = Place(new QFrame(&window), QRect(5, 25, 542, 399), Font(11));
    border->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    border->lower();
    auto log = Place(new QPlainTextEdit(&window), QRect(9, 203, 532, 213), Font(11, true));
    log->setReadOnly(true);
    log->setFrameShape(QFrame::NoFrame);

    // The pause bar.
    Label(&window, QStringLiteral("Es sind 0 Zeilen im Chatpuffer."), QRect(11, 434, 307, 13),
          Font(11));
    Button(&window, QStringLiteral("Löschen"), QRect(325, 430, 109, 20), Font(13, true));
    Button(&window, QStringLiteral("Speichern"), QRect(437, 430, 109, 20), Font(13, true));

    // The side bar: the connect and options buttons, the empty member list
    // (a report-style list with its header) in a raised frame, the two
    // member buttons.
    Button(&window, QStringLiteral("Verbinden"), QRect(553, 27, 131, 22), Font(11, true));
    Button(&window, QStringLiteral("Optionen"), QRect(553, 51, 131, 22), Font(11, true));
    auto side = Place(new QFrame(&window), QRect(552, 75, 136, 381), Font(11));
    side->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto members = Place(new QTreeWidget(side), QRect(3, 3, 130, 375), Font(11));
    members->setHeaderLabels({QStringLiteral("Channel"), QString()});
    members->setRootIsDecorated(false);
    members->setFrameShape(QFrame::NoFrame);
    members->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Button(&window, QStringLiteral("Flüster"), QRect(551, 456, 65, 20), Font(13, true))
        ->setEnabled(false);
    Button(&window, QStringLiteral("Info"), QRect(619, 456, 65, 20), Font(13, true))
        ->setEnabled(false);

    // The status bar: status word, the credits line, the grip.
    Label(&window, QStringLiteral("offline"), QRect(3, 485, 49, 17), Font(11))
        ->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label(&window,
          QStringLiteral("Pelbo v" PELBO_VERSION
                         " .. ein freier Chat-Client unter der MIT-Lizenz, mit Qt gebaut"),
          QRect(55, 485, 610, 17), Font(11))
        ->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label(&window, QStringLiteral("p"), QRect(667, 484, 20, 20),
          Font(15, true, QStringLiteral("Marlett")));

    window.show();
    TStartupProbe probe(ProbeRestMs(argc, argv));
    return QApplication::exec();
}
