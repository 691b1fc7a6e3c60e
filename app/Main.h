#pragma once

#include "Status.h"
#include "TData.h"
#include "TFields.h"
#include "TPanel.h"
#include "TSendQueue.h"
#include "TSpeedButton.h"
#include "TTimer.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QKeyEvent;
class QMouseEvent;
class QResizeEvent;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TChatLog;
class TChatLogView;
class TImageList;
class TPelboBnetClient;
class TPelboChannelView;

// The application title: the text of the task-bar entry and of message boxes.
inline const QString kApplicationTitle = QStringLiteral("= Pelbo =");
// The server shown at start and written when the stored settings lack one:
// a regional gateway of the chat service.
inline const QString kDefaultServer = QStringLiteral("europe.battle.net");
// The window's place and size as designed, on an ordinary desktop.
inline constexpr QRect kDesignedGeometry(570, 164, 688, 505);

// The program's one window. Its handlers are spread over several source
// files by concern: Main.cpp (creation, status, closing, input routing),
// MainLayout.cpp (the control tree), MainChatLog.cpp (the chat log and its
// pause), MainConnection.cpp (connection control and server events),
// MainInput.cpp (the input line), MainOptions.cpp (settings and the options
// panel), MainChrome.cpp (title bar, grip and status texts).
class TFormMain : public QWidget {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // --- members -----------------------------------------------------------
    // The window is the one owner of each; ReleaseMembers frees them in the
    // order Tokens, ImageNames, Client, ChannelView, at close or at the end.
    std::unique_ptr<TPelboBnetClient> Client; // no Qt parent
    std::unique_ptr<TPelboChannelView> ChannelView;
    // The chat log's lines, which RichEditChat shows.
    std::unique_ptr<TChatLog> ChatLog;
    // Views into the data of the message being handled: valid within its
    // handler only.
    std::unique_ptr<Bnet::TFields> Tokens;
    std::unique_ptr<QStringList> ImageNames;
    std::unique_ptr<TImageList> ClientImageList;
    bool Paused = false;
    bool Dragging = false;
    int DragX = 0;
    int DragY = 0;
    bool Resizing = false;
    int ResizeX = 0;
    int ResizeY = 0;

    // The gateway's port; the product never changes it, tests point it at their fixture.
    int ServerPort = 6112;
    // The modal message box (text, caption); tests replace it.
    std::function<void(const QString& text, const QString& caption)> ShowMessage;
    // The save dialog's answer: a file name, or empty when cancelled; tests replace it.
    std::function<QString()> AskSaveFileName;
    // Where the save dialog opens the first time in a run (later: in the
    // folder saved into last); empty for the user's documents folder. Tests
    // set a folder of their own.
    QString FirstSaveFolder;

    // --- controls (MainLayout.cpp) -----------------------------------------
    TPanel* PanelStatusBar = nullptr;
    TPanel* PanelResize = nullptr;
    TPanel* PanelStatus2 = nullptr;
    TPanel* PanelStatus = nullptr;
    TPanel* PanelFullMain = nullptr;
    TPanel* PanelMain = nullptr;
    TPanel* PanelMiddle = nullptr;
    TPanel* PanelMiddleBorder = nullptr;
    TPanel* PanelChat = nullptr;
    TPanel* PanelChatTitle = nullptr;
    TSpeedButton* ButtonChatPause = nullptr;
    TChatLogView* RichEditChat = nullptr;
    TPanel* PanelOptions = nullptr;
    TPanel* PanelOptionsTitle = nullptr;
    QPushButton* ButtonOptionsClose = nullptr;
    QPushButton* ButtonOptionsLoad = nullptr;
    QPushButton* ButtonOptionsSave = nullptr;
    TPanel* PanelOptionsInner = nullptr;
    QGroupBox* GroupOptionsConnection = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLineEdit* EditAccount = nullptr;
    QLineEdit* EditPasswort = nullptr;
    QLineEdit* EditServer = nullptr;
    QLineEdit* EditChannel = nullptr;
    QGroupBox* GroupOptionsGeneral = nullptr;
    QCheckBox* CheckTime = nullptr;
    QCheckBox* CheckJoinLeave = nullptr;
    TPanel* PanelChatInput = nullptr;
    TSpeedButton* ButtonSend = nullptr;
    QComboBox* ComboInput = nullptr;
    QPlainTextEdit* MemoInput = nullptr;
    TPanel* PanelChatPause = nullptr;
    TSpeedButton* ButtonChatClear = nullptr;
    TSpeedButton* ButtonChatSave = nullptr;
    QLabel* LabelPause = nullptr;
    TPanel* PanelSidebar = nullptr;
    TPanel* PanelSideTop = nullptr;
    TSpeedButton* ButtonConnect = nullptr;
    TSpeedButton* ButtonDisconnect = nullptr;
    TSpeedButton* ButtonOptions = nullptr;
    TPanel* PanelSideMain = nullptr;
    TPanel* PanelChannelView = nullptr;
    TPanel* PanelSideBottom = nullptr;
    TPanel* PanelChannelButtons = nullptr;
    TSpeedButton* ButtonWhisper = nullptr;
    TSpeedButton* ButtonInfo = nullptr;
    TPanel* PanelControl = nullptr;
    TSpeedButton* ButtonExit = nullptr;
    TSpeedButton* ButtonMinimize = nullptr;
    TPanel* PanelIcon = nullptr;
    QLabel* Image1 = nullptr;
    TTimer* TimerHelp = nullptr;
    QFileDialog* DialogSaveChat = nullptr;

    // --- start-up and the window (Main.cpp) --------------------------------
    void FormCreate();
    void Status(const QString& text, const QColor& color);
    // The word and colour of a state, from the one table of them.
    void Status(TStatus status);
    void DebugAddLine(const QString& text);
    void Quit();
    void FormCloseQuery(bool& canClose);
    void FormClose();
    void ButtonExitClick();
    void ButtonMinimizeClick();

    // --- chat log (MainChatLog.cpp) ----------------------------------------
    // Lines into ChatLog; data, where given, holds the line's arrival.
    void AddInfoLine(const QString& text);
    void AddLine(const QString& text, const QString& category);
    void AddChatLine(const QString& text, const QString& category, std::unique_ptr<TData> data);
    // The same for a text and a category given as their Windows-1252 bytes
    // (the server's lines).
    void AddChatLine(std::string_view bytes, std::string_view category,
                     std::unique_ptr<TData> data);
    // The same for a text given in pieces, written one after the other.
    void AddChatLine(std::initializer_list<std::string_view> pieces, std::string_view category,
                     std::unique_ptr<TData> data);
    // Dispatches every queued line of the client as one round, written into
    // the log as one edit. HandleData and the end of a pause use it.
    void DispatchQueue();
    void ButtonChatPauseClick();
    void ButtonChatClearClick();
    void ButtonChatSaveClick();

    // --- connection control and server events (MainConnection.cpp) ---------
    void ButtonConnectClick();
    void ButtonDisconnectClick();
    void HandleLogin(QObject* sender);
    void HandleLogout(QObject* sender);
    void HandleData(QObject* sender);
    void HandleError(QObject* sender);
    void HandleTimeout(QObject* sender);
    // After a failed login: what the server said before it, as plain lines.
    void ShowLoginWords();
    // Writes a line of a connection's end (its notices, the server's last
    // words): at once, or, while the pause still holds lines of that
    // connection, behind them when the pause ends, with the time it had now.
    void AddEndLine(std::string_view bytes, std::string_view category, std::unique_ptr<TData> data);
    void AddEndNotice(const QString& text);
    // The lines held of an ended connection, then what its end wrote.
    void WriteHeldLines();
    void SplitData(std::string_view data);
    // The message handlers, HandleData_User_Show to HandleData_SignUp, one
    // per row of BnetMessages.def.
#define PELBO_BNET_MESSAGE(code, name, event, handler)                                             \
    void handler(TPelboBnetClient* sender, std::string_view data, std::unique_ptr<TData> lineData);
#include "BnetMessages.def"
    void HandleChannel_UserChange();

    // --- input line and commands (MainInput.cpp) ---------------------------
    void SendInput(const QString& text);
    // A command about a member ("/w ", "/whois "): the member's name goes
    // out as the server sent it, then the rest as typed.
    void SendMemberCommand(std::string_view command, std::string_view member, const QString& rest);
    // What every input does once its bytes are known: they go out, and the
    // text as handed over becomes the newest history entry.
    void SendInputLine(const std::string& line, const QString& text);
    // A typed line went out, at once or when the server's allowance let it:
    // its echo and the mark of the user's own activity come now.
    void HandleLineSent(TPelboBnetClient* sender, std::string_view line);
    // Lines wait for the server's allowance (the help line says how many),
    // or were dropped with the connection (the log says how many).
    void HandleSendQueueChange(TPelboBnetClient* sender, TSendQueue::TDropped dropped);
    // The server refused a typed line: it goes out again, or is given up.
    void HandleLineRefused(TPelboBnetClient* sender, std::string_view line, bool again);
    void ButtonSendClick();
    void ButtonWhisperClick();
    void ButtonInfoClick();
    // Key handlers take Windows key codes (13 Enter, 38 Up, 40 Down) and
    // characters; setting them to 0 swallows the key.
    void MemoInputKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void MemoInputKeyPress(QObject* sender, char& key);
    void MemoInputKeyUp(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void ComboInputChange();
    void ComboInputKeyPress(QObject* sender, char& key);
    // At the login the keyboard goes to the input line, unless the user is
    // at work in another control (an edit, the log, the member list).
    void FocusInputAtLogin();

    // --- settings and the options panel (MainOptions.cpp) ------------------
    void LoadOptions();
    void SaveOptions();
    void ButtonOptionsLoadClick();
    void ButtonOptionsSaveClick();
    void ButtonOptionsClick();
    void ButtonOptionsCloseClick();
    void EditPasswortKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void EditAccountKeyPress(QObject* sender, char& key);

    // --- window chrome (MainChrome.cpp) ------------------------------------
    void PanelControlMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                               int x, int y);
    void PanelControlMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void PanelControlMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                             int x, int y);
    void PanelResizeMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                              int x, int y);
    void PanelResizeMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void PanelResizeMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                            int x, int y);
    void TimerHelpTimer(QObject* sender);
    // The long status panel: the rotating text, or while lines wait to be
    // sent, how many.
    void ShowHelpLine();

    // The three rotating status texts; index 2 is also the start text.
    static QStringList HelpTexts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls(); // MainLayout.cpp
    // Fits the window, laid out at the designed size, to the screen.
    void PlaceOnScreen();      // MainChrome.cpp
    QFileDialog* SaveDialog(); // MainLayout.cpp
    QString RunSaveDialog();   // MainLayout.cpp
    void WireControls();
    void ReleaseMembers();
    bool RouteKey(QObject* watched, QKeyEvent* event);
    bool RouteMouse(QObject* watched, QMouseEvent* event);
    // Keys typed in the log that belong to the input line (MainInput.cpp).
    bool RouteLogKey(QKeyEvent* event);
    // The history box takes the focus with the input line's text, so that
    // typing on there adds to the text instead of replacing it.
    void ComboInputFocusIn();
    void ComboInputFirstShown();
    // True for the second click of a double click whose first click made
    // "Verbinden" and "Trennen" change places: it meant no second action.
    // The clicks are timed by their presses, as the window system stamped
    // them; a click without a press (a screen reader's) is never a second.
    bool SecondClickOfSwap(const QAbstractButton* clicked);
    std::optional<quint64> FSwapPressAt;
    const QAbstractButton* FSwapClicked = nullptr;
    quint64 FSwapClickAt = 0;
    // Where a drag has put the window, which the window system may report
    // only later; and the grip's distance to the window's lower right corner.
    QPoint FDragWindow;
    QPoint FGripCorner;
    // Socket errors so far, so that a click can tell one of its own.
    int FErrorCount = 0;
    // The rotation's text of the long status panel, shown when no line waits.
    QString FHelpText = HelpTexts().value(2);
    // The folder of the last file saved in this run.
    QString FSaveFolder;
    // The typed text as it goes out (MainInput.cpp); the first time in a
    // connection that a character had to become '?', the log says so.
    std::string TypedLineBytes(const QString& text);
    bool FToldReplaced = false;

    // The chat log's round closed: the counter and the focus (MainChatLog.cpp).
    void ChatRoundClosed();
    // What the end of a connection wrote while the pause held lines of it.
    struct TEndLine {
        std::string Text;
        std::string Category;
        std::unique_ptr<TData> Data;
    };
    std::vector<TEndLine> FEndLines;
};

// The one window: the one created last, until it is destroyed.
extern TFormMain* FormMain;
