/*
 * Builds the window's control tree at a designed size, fits it to the screen, and later asks the
 * user where to save a file. CreateControls works from the outside in, because each factory needs
 * its parent to exist already. It stores the controls in the form's fields, which the options
 * methods read, so it must run before them. Positions and anchors come first, then AlignControls,
 * FreezeAnchors and PlaceOnScreen, in that order. RunSaveDialog gets its dialog from SaveDialog,
 * which creates it once, and carries the last folder from one call to the next in FSaveFolder.
 */
#include "Main.h"

#include "LayoutFont.h"
#include "NamedColors.h"
#include "OneLineMemo.h"
#include "PelboVersion.h"
#include "StartUp.h"
#include "TCaptionFit.h"
#include "TChatLogView.h"
#include "TControlLayout.h"
#include "TOneLineValidator.h"
#include "TSymbolPushButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>

using namespace NamedColors;

namespace {

// The save dialog's second filter: every file, as the system writes it
// (elsewhere than on Windows a file name need not hold a dot).
#ifdef Q_OS_WIN
const QString kAllFiles = QStringLiteral("Alle Dateien (*.*)");
#else
const QString kAllFiles = QStringLiteral("Alle Dateien (*)");
#endif

// Shows one '*' per character, whatever the style would use.
class TPasswordStyle : public QProxyStyle {
public:
    // Answers one hint itself, as the character's code, and passes the others to the underlying
    // style, so an edit that uses this style otherwise keeps the application's look.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The Qt parent owns the panel, so callers keep the pointer but do not delete it. The size must be
// right even for docked panels, since it gives the thickness of the strip: 20 for the title bar,
// 136 for the sidebar.
TPanel* NewPanel(QWidget* parent, const char* name, const QColor& color, TAlign align, int w,
                 int h) {
    auto panel = new TPanel(parent);
    panel->setObjectName(QLatin1String(name));
    panel->SetColor(color);
    panel->resize(w, h);
    SetAlign(panel, align);
    return panel;
}

// Widgets of different kinds paint from different roles: edits from Base and Text, labels from
// Window and WindowText, buttons from Button and ButtonText. Setting the three pairs alike lets
// one helper serve them all. setColor without a group covers active, inactive and disabled, so the
// colours do not change when the window loses focus. Roles not named here, such as the selection,
// stay as they were.
void SetColors(QWidget* control, const QColor& base, const QColor& text) {
    QPalette p = control->palette();
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Window, base);
    p.setColor(QPalette::Button, base);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    control->setPalette(p);
}

// The geometry is in the parent's coordinates and no dock is set, so a button that must follow an
// edge needs SetAnchors from the caller. The black text is a default; the title bar buttons
// override it afterwards.
TSpeedButton* NewSpeedButton(QWidget* parent, const char* name, const QRect& geometry,
                             const QString& caption, const QFont& font) {
    auto button = new TSpeedButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setText(caption);
    button->setFont(font);
    button->SetFontColor(kBlack);
    return button;
}

// For buttons with ordinary text. A button whose caption is a symbol font glyph is built directly,
// as ButtonOptionsClose is, because the symbol font is passed to the constructor here as None.
QPushButton* NewPushButton(QWidget* parent, const char* name, const QRect& geometry,
                           const QString& caption, const QFont& font) {
    auto button = new TSymbolPushButton(TSymbolFont::None, parent);
    button->setText(caption);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setFont(font);
    return button;
}

// The fixed width of 49 with right alignment lines the captions up against their edits: a label at
// 8 ends at 57 and its edit starts at 72, one at 200 ends at 249 and its edit starts at 264, 15
// pixels apart both times.
QLabel* NewStaticText(QWidget* parent, const char* name, int x, int y, const QString& caption) {
    auto label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(x, y, 49, 17);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFont(LayoutFont(11));
    return label;
}

// An edit is 113 wide, so the first column runs from 72 to 185 and stays clear of the labels that
// start at 200. A wider edit would run into them.
QLineEdit* NewEdit(QWidget* parent, const char* name, int x, int y, const QString& text) {
    auto edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(x, y, 113, 17);
    // Minimum and maximum height both become 17, so a later resize can change the width but not
    // the height.
    edit->setFixedHeight(17);
    edit->setFrame(false);
    edit->setFont(LayoutFont(11, true));
    SetColors(edit, kBlack, kWhite);
    MakeOneLineEdit(edit);
    return edit;
}

QCheckBox* NewCheckBox(QWidget* parent, const char* name, int x, int y, const QString& caption) {
    auto check = new QCheckBox(caption, parent);
    check->setObjectName(QLatin1String(name));
    check->setGeometry(x, y, 169, 17);
    check->setFont(LayoutFont(11));
    // Both options start switched on and stay so until the settings code calls SetCheckTime or
    // SetCheckJoinLeave through the panel's controls.
    check->setChecked(true);
    return check;
}

// Used for boxes docked to the top or bottom, where h matters and the width of 100 is a
// placeholder for the parent's width. The bold font is meant for the caption; labels, edits and
// check boxes inside set their own font and so do not inherit it.
QGroupBox* NewGroupBox(QWidget* parent, const char* name, const QString& caption, TAlign align,
                       int h) {
    auto group = new QGroupBox(caption, parent);
    group->setObjectName(QLatin1String(name));
    group->setFont(LayoutFont(11, true));
    // Without this a child widget does not paint its own Window colour, and the silver set below
    // would not fill the box.
    group->setAutoFillBackground(true);
    SetColors(group, kSilver, kBlack);
    group->resize(100, h);
    SetAlign(group, align);
    return group;
}

} // namespace

// The control tree at the designed size, in creation order: a later sibling
// lies in front of an earlier one, and docks take their room in that order.
void TFormMain::CreateControls() {
    setObjectName(QStringLiteral("FormMain"));
    // Without a system frame there is no native title bar or sizing border, so PanelControl with
    // its buttons and PanelResize are built below to take their place.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The task bar shows the application title; the form's own text is not drawn.
    setWindowTitle(kApplicationTitle);
    // The emblem for the task bar and the window switcher: the program's,
    // where the application has it, else its own.
    if (QApplication::windowIcon().isNull())
        setWindowIcon(StartUp::ProgramIcon());
    setFont(LayoutFont(11));
    // The one-pixel white border around the client area.
    setAutoFillBackground(true);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, kWhite);
    setPalette(windowPalette);
    SetClientFrame(this, 1);
    // Built at the designed size; PlaceOnScreen fits it to the screen once
    // the anchors are taken.
    resize(kDesignedGeometry.size());

    PanelStatusBar = NewPanel(this, "PanelStatusBar", kBlack, TAlign::Bottom, 686, 20);
    PanelStatusBar->setFont(LayoutFont(11));
    PanelStatusBar->SetFontColor(kSilver);

    PanelResize = NewPanel(PanelStatusBar, "PanelResize", kBlack, TAlign::Right, 20, 20);
    // The letter is a glyph code of the symbol font. Caption, symbol font and font name belong
    // together: changing one alone would show a different sign or a plain letter.
    PanelResize->SetCaption(QStringLiteral("p"));
    PanelResize->SetSymbolFont(TSymbolFont::Marlett);
    PanelResize->setFont(LayoutFont(15, true, QStringLiteral("Marlett")));
    PanelResize->SetFontColor(kWhite);
    PanelResize->setCursor(Qt::SizeFDiagCursor);

    // Runs from 54 to 664, between PanelStatus, which ends at 51, and PanelResize, which starts at
    // 666 in a bar 686 wide. Anchored to four sides, it takes up the change in width when the
    // window is resized.
    PanelStatus2 = NewPanel(PanelStatusBar, "PanelStatus2", kBlack, TAlign::None, 610, 17);
    PanelStatus2->move(54, 1);
    SetAnchors(PanelStatus2, akLeft | akTop | akRight | akBottom);
    PanelStatus2->SetBevelOuter(TBevel::Lowered);
    PanelStatus2->SetFontColor(kSilver);
    // value() yields an empty text when there is no entry 2, so a shorter list leaves the field
    // blank.
    PanelStatus2->SetCaption(HelpTexts().value(2));

    PanelStatus = NewPanel(PanelStatusBar, "PanelStatus", kBlack, TAlign::None, 49, 17);
    PanelStatus->move(2, 1);
    PanelStatus->SetBevelInner(TBevel::Lowered);
    PanelStatus->setFont(LayoutFont(11));
    PanelStatus->SetFontColor(kWhite);

    PanelFullMain = NewPanel(this, "PanelFullMain", kBlack, TAlign::Client, 686, 483);
    // The designed sizes already allow for siblings created later: 463 is the parent's 483 less
    // the title bar's 20. In the same way PanelMiddle's 546 is 686 less two borders of 2 and the
    // sidebar's 136. When a docked panel changes thickness, the client panel beside it needs its
    // number adapted.
    PanelMain = NewPanel(PanelFullMain, "PanelMain", kBlack, TAlign::Client, 686, 463);
    PanelMain->SetBorderWidth(2);
    PanelMiddle = NewPanel(PanelMain, "PanelMiddle", kGrey, TAlign::Client, 546, 459);
    PanelMiddle->SetBorderWidth(2);
    // The height of 399 counts both bottom strips as present: 459 less two borders of 2 and twice
    // 28. Inside, bevel and border take 3 pixels a side, which leaves 393 for PanelOptions (154)
    // and PanelChat (239).
    PanelMiddleBorder =
        NewPanel(PanelMiddle, "PanelMiddleBorder", kBlack, TAlign::Client, 542, 399);
    PanelMiddleBorder->SetBevelOuter(TBevel::Lowered);
    PanelMiddleBorder->SetBorderWidth(2);

    PanelChat = NewPanel(PanelMiddleBorder, "PanelChat", kSilver, TAlign::Client, 536, 239);
    PanelChat->SetBorderWidth(2);
    SetConstraints(PanelChat, 450, 100);

    PanelChatTitle = NewPanel(PanelChat, "PanelChatTitle", kGrey, TAlign::Top, 532, 22);
    PanelChatTitle->SetCaption(QStringLiteral("---== Chat ==---"));
    PanelChatTitle->setFont(LayoutFont(13, true));
    PanelChatTitle->SetFontColor(kBlack);

    ButtonChatPause =
        NewSpeedButton(PanelChatTitle, "ButtonChatPause", QRect(512, 3, 16, 16),
                       QStringLiteral(";"), LayoutFont(12, false, QStringLiteral("Webdings")));
    ButtonChatPause->SetSymbolFont(TSymbolFont::Webdings);
    ButtonChatPause->setToolTip(QStringLiteral("Pause"));
    SetAnchors(ButtonChatPause, akTop | akRight);

    // ChatLog is dereferenced here, so it must exist before CreateControls runs.
    RichEditChat = new TChatLogView(*ChatLog, PanelChat);
    RichEditChat->setObjectName(QStringLiteral("RichEditChat"));
    RichEditChat->setFrameShape(QFrame::NoFrame);
    RichEditChat->setFont(LayoutFont(11, true));
    RichEditChat->setFocusPolicy(Qt::StrongFocus);
    SetColors(RichEditChat, kSilver, kOlive);
    SetAlign(RichEditChat, TAlign::Client);

    PanelOptions = NewPanel(PanelMiddleBorder, "PanelOptions", kSilver, TAlign::Top, 536, 154);
    PanelOptions->SetBorderWidth(2);

    PanelOptionsTitle = NewPanel(PanelOptions, "PanelOptionsTitle", kGrey, TAlign::Top, 532, 22);
    PanelOptionsTitle->SetCaption(QStringLiteral("  ---== Optionen ==---"));
    PanelOptionsTitle->setFont(LayoutFont(13, true));
    PanelOptionsTitle->SetFontColor(kBlack);

    // The three buttons of this title are placed from the right with gaps of 4: 384 to 444, 448 to
    // 508, and 512 to 528 in a panel 532 wide. All are anchored to the right edge, so they move
    // together.
    ButtonOptionsClose = new TSymbolPushButton(TSymbolFont::Marlett, PanelOptionsTitle);
    ButtonOptionsClose->setObjectName(QStringLiteral("ButtonOptionsClose"));
    ButtonOptionsClose->setText(QStringLiteral("t"));
    ButtonOptionsClose->setGeometry(512, 3, 16, 16);
    ButtonOptionsClose->setFont(LayoutFont(11, true, QStringLiteral("Marlett")));
    ButtonOptionsClose->setToolTip(QStringLiteral("ausblenden"));
    ButtonOptionsClose->setFocusPolicy(Qt::ClickFocus); // not in the Tab sequence
    SetAnchors(ButtonOptionsClose, akTop | akRight);
    ButtonOptionsLoad = NewPushButton(PanelOptionsTitle, "ButtonOptionsLoad", QRect(384, 3, 60, 16),
                                      QStringLiteral("laden"), LayoutFont(11));
    SetAnchors(ButtonOptionsLoad, akTop | akRight);
    ButtonOptionsSave = NewPushButton(PanelOptionsTitle, "ButtonOptionsSave", QRect(448, 3, 60, 16),
                                      QStringLiteral("speichern"), LayoutFont(11));
    SetAnchors(ButtonOptionsSave, akTop | akRight);

    PanelOptionsInner =
        NewPanel(PanelOptions, "PanelOptionsInner", kSilver, TAlign::Client, 532, 128);
    PanelOptionsInner->SetBorderWidth(6);

    // The inner panel has 128 less two borders of 6, so 116 pixels of height. This box takes 66
    // and the one docked to the bottom 42, which leaves a gap of 8 between them.
    GroupOptionsConnection = NewGroupBox(PanelOptionsInner, "GroupOptionsConnection",
                                         QStringLiteral(" Verbindungsdaten  "), TAlign::Top, 66);
    StaticText1 =
        NewStaticText(GroupOptionsConnection, "StaticText1", 8, 18, QStringLiteral("Account:"));
    StaticText2 =
        NewStaticText(GroupOptionsConnection, "StaticText2", 8, 42, QStringLiteral("Passwort:"));
    StaticText3 =
        NewStaticText(GroupOptionsConnection, "StaticText3", 200, 18, QStringLiteral("Server:"));
    StaticText4 =
        NewStaticText(GroupOptionsConnection, "StaticText4", 200, 42, QStringLiteral("Channel:"));
    EditAccount = NewEdit(GroupOptionsConnection, "EditAccount", 72, 18, QString());
    EditPasswort = NewEdit(GroupOptionsConnection, "EditPasswort", 72, 42, QString());
    // Changes the display only: text() still returns what was typed, and that is what the settings
    // code reads.
    EditPasswort->setEchoMode(QLineEdit::Password);
    auto passwordStyle = new TPasswordStyle;
    // setStyle does not take ownership, so the style is made a child of the edit and goes away
    // with it. The style belongs to this one edit; the rest of the application is untouched.
    passwordStyle->setParent(EditPasswort);
    EditPasswort->setStyle(passwordStyle);
    EditServer = NewEdit(GroupOptionsConnection, "EditServer", 264, 16, kDefaultServer);
    EditChannel =
        NewEdit(GroupOptionsConnection, "EditChannel", 264, 42, QStringLiteral("Public Chat"));

    GroupOptionsGeneral = NewGroupBox(PanelOptionsInner, "GroupOptionsGeneral",
                                      QStringLiteral(" Optionen "), TAlign::Bottom, 42);
    CheckTime =
        NewCheckBox(GroupOptionsGeneral, "CheckTime", 16, 18, QStringLiteral(" Zeitanzeige "));
    CheckJoinLeave = NewCheckBox(GroupOptionsGeneral, "CheckJoinLeave", 208, 18,
                                 QStringLiteral(" Betreten/Verlassen anzeigen"));

    PanelChatInput = NewPanel(PanelMiddle, "PanelChatInput", kGrey, TAlign::Bottom, 542, 28);
    ButtonSend = NewSpeedButton(PanelChatInput, "ButtonSend", QRect(476, 4, 65, 20),
                                QStringLiteral("Senden"), LayoutFont(13, true));
    SetAnchors(ButtonSend, akRight | akBottom);

    // Its text field comes when it first shows (ComboInputFirstShown).
    ComboInput = new QComboBox(PanelChatInput);
    ComboInput->setObjectName(QStringLiteral("ComboInput"));
    // Pressing Enter in the text field must not add an entry by itself; the list changes only
    // where code changes it.
    ComboInput->setInsertPolicy(QComboBox::NoInsert);
    ComboInput->setMaxVisibleItems(6);
    ComboInput->addItem(QString());
    // Adding the first item to an empty combo box selects it, so the selection is taken back: the
    // list holds one blank entry at index 0, and none is current.
    ComboInput->setCurrentIndex(-1);
    ComboInput->setGeometry(4, 4, 465, 21);
    ComboInput->setFont(LayoutFont(11, true));
    SetColors(ComboInput, kGrey, kWhite);
    SetAnchors(ComboInput, akLeft | akRight | akBottom);

    // Created after ComboInput so that it lies in front of it. It covers 4 to 449 of the combo
    // box's 4 to 469, which leaves the last 20 pixels free to open the list. Both have the same
    // anchors, so the overlap keeps its shape at any width; change the anchors or the order of the
    // two only together.
    MemoInput = new QPlainTextEdit(PanelChatInput);
    MemoInput->setObjectName(QStringLiteral("MemoInput"));
    MemoInput->setGeometry(4, 5, 445, 20);
    MemoInput->setFixedHeight(20);
    MemoInput->setFrameShape(QFrame::NoFrame);
    MemoInput->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Otherwise Tab would insert a tab character and the keyboard could not leave the memo for
    // ComboInput.
    MemoInput->setTabChangesFocus(true);
    // Qt's default margin of 4 would leave 12 of the 20 pixels for the line of text; 2 leaves 16.
    MemoInput->document()->setDocumentMargin(2);
    MemoInput->setFont(LayoutFont(11, true));
    SetColors(MemoInput, kBlack, kWhite);
    SetAnchors(MemoInput, akLeft | akRight | akBottom);
    JoinLineBreaks(MemoInput);

    PanelChatPause = NewPanel(PanelMiddle, "PanelChatPause", kGrey, TAlign::Bottom, 542, 28);
    // The two buttons keep their distance to the right edge while LabelPause, which ends at 313,
    // stretches up to them with the window.
    ButtonChatClear = NewSpeedButton(PanelChatPause, "ButtonChatClear", QRect(320, 4, 109, 20),
                                     QStringLiteral("Löschen"), LayoutFont(13, true));
    SetAnchors(ButtonChatClear, akTop | akRight);
    ButtonChatSave = NewSpeedButton(PanelChatPause, "ButtonChatSave", QRect(432, 4, 109, 20),
                                    QStringLiteral("Speichern"), LayoutFont(13, true));
    SetAnchors(ButtonChatSave, akTop | akRight);
    LabelPause = new QLabel(QStringLiteral("Es sind 0 Zeilen im Chatpuffer."), PanelChatPause);
    LabelPause->setObjectName(QStringLiteral("LabelPause"));
    LabelPause->setTextFormat(Qt::PlainText);
    LabelPause->setGeometry(6, 8, 307, 13);
    LabelPause->setFont(LayoutFont(11));
    SetColors(LabelPause, kGrey, kSilver);
    SetAnchors(LabelPause, akLeft | akTop | akRight);

    PanelSidebar = NewPanel(PanelMain, "PanelSidebar", kGrey, TAlign::Right, 136, 459);
    PanelSideTop = NewPanel(PanelSidebar, "PanelSideTop", kGrey, TAlign::Top, 136, 50);
    ButtonConnect = NewSpeedButton(PanelSideTop, "ButtonConnect", QRect(2, 4, 131, 22),
                                   QStringLiteral("Verbinden"), LayoutFont(11, true));
    ButtonDisconnect = NewSpeedButton(PanelSideTop, "ButtonDisconnect", QRect(2, 4, 131, 22),
                                      QStringLiteral("Trennen"), LayoutFont(11, true));
    // Lies exactly on ButtonConnect and in front of it, so just one of the two may be visible at a
    // time; with both shown, this one would cover the other.
    ButtonDisconnect->hide();
    ButtonOptions = NewSpeedButton(PanelSideTop, "ButtonOptions", QRect(2, 28, 131, 22),
                                   QStringLiteral("Optionen"), LayoutFont(11, true));

    // The sidebar's 459 less 50 above and 28 below gives 381. Bevel and border then take 3 pixels
    // a side, hence 130 by 375 for PanelChannelView.
    PanelSideMain = NewPanel(PanelSidebar, "PanelSideMain", kGrey, TAlign::Client, 136, 381);
    PanelSideMain->SetBevelInner(TBevel::Raised);
    PanelSideMain->SetBorderWidth(2);
    PanelChannelView = NewPanel(PanelSideMain, "PanelChannelView", kGrey, TAlign::Client, 130, 375);
    PanelChannelView->setFont(LayoutFont(11));

    PanelSideBottom = NewPanel(PanelSidebar, "PanelSideBottom", kGrey, TAlign::Bottom, 136, 28);
    PanelChannelButtons =
        NewPanel(PanelSideBottom, "PanelChannelButtons", kGrey, TAlign::Client, 136, 28);
    ButtonWhisper = NewSpeedButton(PanelChannelButtons, "ButtonWhisper", QRect(0, 2, 65, 20),
                                   QStringLiteral("Flüster"), LayoutFont(13, true));
    ButtonInfo = NewSpeedButton(PanelChannelButtons, "ButtonInfo", QRect(68, 2, 65, 20),
                                QStringLiteral("Info"), LayoutFont(13, true));
    // A widget disabled by its own call stays disabled when its parent is enabled again. Enabling
    // PanelChannelButtons is therefore not enough: each button needs its own setEnabled(true) as
    // well.
    ButtonWhisper->setEnabled(false);
    ButtonInfo->setEnabled(false);
    PanelChannelButtons->setEnabled(false);

    PanelControl = NewPanel(PanelFullMain, "PanelControl", kBlack, TAlign::Top, 686, 20);
    // The version is joined to the text by the compiler, so PELBO_VERSION must be a string literal
    // and not a variable.
    PanelControl->SetCaption(QStringLiteral("Pelbo v" PELBO_VERSION));
    PanelControl->setFont(LayoutFont(13, true));
    PanelControl->SetFontColor(kWhite);
    // Makes the bar a stop for Tab, and the Tab sequence below starts with it. ButtonOptionsClick
    // also moves the focus here when hiding the options leaves the window without a focused
    // control. A mouse click does not focus it.
    PanelControl->setFocusPolicy(Qt::TabFocus);

    // The title bar's two flat glyph buttons, white on the bar's black.
    const auto titleButton = [this](const char* name, int x, const QString& glyph, bool bold) {
        auto button = NewSpeedButton(PanelControl, name, QRect(x, 1, 18, 18), glyph,
                                     LayoutFont(12, bold, QStringLiteral("Webdings")));
        button->SetFlat(true);
        button->SetTransparent(true);
        button->SetSymbolFont(TSymbolFont::Webdings);
        button->SetFontColor(kWhite);
        SetAnchors(button, akTop | akRight);
        return button;
    };
    // Each button is 18 wide, so the two meet at 666 and end at 684, 2 pixels before the edge of
    // the bar.
    ButtonExit = titleButton("ButtonExit", 666, QStringLiteral("r"), false);
    ButtonMinimize = titleButton("ButtonMinimize", 648, QStringLiteral("0"), true);

    PanelIcon = NewPanel(PanelControl, "PanelIcon", kBlack, TAlign::Left, 24, 20);
    Image1 = new QLabel(PanelIcon);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(4, 2);
    // The emblem's smallest image, as the window's icon holds it.
    const QPixmap emblem = windowIcon().pixmap(QSize(16, 16), 1.0);
    // An icon without an image gives a null pixmap; the label then stays empty at 16 by 16. A
    // pixmap asked for at this size can be smaller but not larger, so the label takes the size it
    // really has.
    if (!emblem.isNull()) {
        Image1->setPixmap(emblem);
        Image1->resize(emblem.size());
    } else {
        Image1->resize(16, 16);
    }

    TimerHelp = new TTimer(this);
    TimerHelp->setObjectName(QStringLiteral("TimerHelp"));
    // In milliseconds, so ten seconds. Qt lets a coarse timer be off by 5 percent, which here
    // would be 500.
    TimerHelp->setInterval(10000);
    // A coarse timer may fire half a second late; this one keeps the rhythm.
    TimerHelp->setTimerType(Qt::PreciseTimer);

    // Lay the tree out at the designed size, let the anchored controls
    // remember their distances to the edges of their parents there, then
    // fit the window to the screen.
    AlignControls(this);
    // Must follow the last SetAnchors and come before any change of size. ButtonSend ends at 541
    // in a panel 542 wide, so its distance to the right is 1; measured in a panel already widened
    // to 642 it would be 101, and the button would keep that gap.
    FreezeAnchors(this);
    PlaceOnScreen();
    TCaptionFit::Install(this);

    // The Tab sequence; the channel user list joins it when it is created.
    setTabOrder(PanelControl, RichEditChat);
    // Each call puts its second widget directly after its first, so the calls form a chain and
    // must run from front to back. To insert a control, split the pair around it into two calls.
    setTabOrder(RichEditChat, ButtonOptionsLoad);
    setTabOrder(ButtonOptionsLoad, ButtonOptionsSave);
    setTabOrder(ButtonOptionsSave, EditAccount);
    setTabOrder(EditAccount, EditPasswort);
    setTabOrder(EditPasswort, EditServer);
    setTabOrder(EditServer, EditChannel);
    setTabOrder(EditChannel, CheckTime);
    setTabOrder(CheckTime, CheckJoinLeave);
    setTabOrder(CheckJoinLeave, MemoInput);
    setTabOrder(MemoInput, ComboInput);
}

// Built on first use: the dialog is heavy and most sessions never save.
QFileDialog* TFormMain::SaveDialog() {
    // The dialog is kept in the field and owned by the form, so later calls return the same object
    // with the filter the user chose last.
    if (!DialogSaveChat) {
        DialogSaveChat = new QFileDialog(this);
        DialogSaveChat->setObjectName(QStringLiteral("DialogSaveChat"));
        DialogSaveChat->setAcceptMode(QFileDialog::AcceptSave);
        // Accepts a name that does not exist yet, which a new file needs.
        DialogSaveChat->setFileMode(QFileDialog::AnyFile);
        DialogSaveChat->setNameFilters({QStringLiteral("Textdateien (*.txt)"), kAllFiles});
        // The text must match an entry of the list above exactly, or the call has no effect.
        DialogSaveChat->selectNameFilter(QStringLiteral("Textdateien (*.txt)"));
        // Added when the typed name has no suffix: "chat" becomes "chat.txt", while "chat.log"
        // stays as it is.
        DialogSaveChat->setDefaultSuffix(QStringLiteral("txt"));
#ifdef Q_OS_WIN
        // The system's dialog shows the caption it is given, an empty one
        // too: it gets the caption the system gives its own save dialogs.
        DialogSaveChat->setWindowTitle(QCoreApplication::translate("QFileDialog", "Save As"));
#endif
    }
    return DialogSaveChat;
}

// The file name chosen, or empty when cancelled. The dialog opens where the
// system's own would, not in the working folder (the program's own, when
// started from its shortcut, where a user may not write): in the documents
// folder, then in the folder saved into last.
QString TFormMain::RunSaveDialog() {
    QFileDialog* dialog = SaveDialog();
    // The folder of the last accepted save comes first, then FirstSaveFolder if it is set, then
    // the documents folder.
    QString folder = FSaveFolder;
    if (folder.isEmpty())
        folder = FirstSaveFolder.isEmpty()
                     ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                     : FirstSaveFolder;
    // Catches a folder that has been deleted or sits on a drive no longer there, and a system that
    // names no documents folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    dialog->setDirectory(folder);
    // exec() blocks until the dialog closes, while events go on being handled. An accepted dialog
    // without a file counts as cancelled, so constFirst() below has an element to return.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    const QString fileName = dialog->selectedFiles().constFirst();
    // Reached only after a file was chosen, so cancelling keeps the earlier folder. Only the
    // directory part is stored: "/data/logs/chat.txt" leaves "/data/logs". Writing the file is
    // left to the caller.
    FSaveFolder = QFileInfo(fileName).absolutePath();
    return fileName;
}
