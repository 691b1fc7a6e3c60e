#include "Main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// Placeholder: every control exists, without its place, size or look yet.
void TFormMain::CreateControls() {
    PanelStatusBar = new TPanel(this);
    PanelResize = new TPanel(this);
    PanelStatus2 = new TPanel(this);
    PanelStatus = new TPanel(this);
    PanelFullMain = new TPanel(this);
    PanelMain = new TPanel(this);
    PanelMiddle = new TPanel(this);
    PanelMiddleBorder = new TPanel(this);
    PanelChat = new TPanel(this);
    PanelChatTitle = new TPanel(this);
    ButtonChatPause = new TSpeedButton(this);
    RichEditChat = new QPlainTextEdit(this);
    PanelOptions = new TPanel(this);
    PanelOptionsTitle = new TPanel(this);
    ButtonOptionsClose = new QPushButton(this);
    ButtonOptionsLoad = new QPushButton(this);
    ButtonOptionsSave = new QPushButton(this);
    PanelOptionsInner = new TPanel(this);
    GroupOptionsConnection = new QGroupBox(this);
    StaticText1 = new QLabel(this);
    StaticText2 = new QLabel(this);
    StaticText3 = new QLabel(this);
    StaticText4 = new QLabel(this);
    EditAccount = new QLineEdit(this);
    EditPasswort = new QLineEdit(this);
    EditServer = new QLineEdit(this);
    EditChannel = new QLineEdit(this);
    GroupOptionsGeneral = new QGroupBox(this);
    CheckTime = new QCheckBox(this);
    CheckJoinLeave = new QCheckBox(this);
    PanelChatInput = new TPanel(this);
    ButtonSend = new TSpeedButton(this);
    ComboInput = new QComboBox(this);
    MemoInput = new QPlainTextEdit(this);
    PanelChatPause = new TPanel(this);
    ButtonChatClear = new TSpeedButton(this);
    ButtonChatSave = new TSpeedButton(this);
    LabelPause = new QLabel(this);
    PanelSidebar = new TPanel(this);
    PanelSideTop = new TPanel(this);
    ButtonConnect = new TSpeedButton(this);
    ButtonDisconnect = new TSpeedButton(this);
    ButtonOptions = new TSpeedButton(this);
    PanelSideMain = new TPanel(this);
    PanelChannelView = new TPanel(this);
    PanelSideBottom = new TPanel(this);
    PanelChannelButtons = new TPanel(this);
    ButtonWhisper = new TSpeedButton(this);
    ButtonInfo = new TSpeedButton(this);
    PanelControl = new TPanel(this);
    ButtonExit = new TSpeedButton(this);
    ButtonMinimize = new TSpeedButton(this);
    PanelIcon = new TPanel(this);
    Image1 = new QLabel(this);
    TimerHelp = new TTimer(this);
    DialogSaveChat = new QFileDialog(this);
}
