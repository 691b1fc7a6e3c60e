#include "Main.h"

#include "ApplicationError.h"
#include "NamedColors.h"
#include "TCaretRest.h"
#include "TChatLog.h"
#include "TChatLogView.h"
#include "TControlLayout.h"
#include "TImageList.h"
#include "TPelboBnetClient.h"
#include "TPelboChannelView.h"
#include "TextCodec.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyleHints>
#include <QTreeWidget>
#include <limits>
#include <utility>

TFormMain* FormMain = nullptr;

namespace {

// Windows virtual-key codes of the keys that have one; the letters and
// digits share their codes with Qt.
int WindowsKeyCode(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Clear:
        return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_CapsLock:
        return 0x14;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Print:
        return 0x2C;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Help:
        return 0x2F;
    case Qt::Key_Meta:
        return 0x5B;
    case Qt::Key_Menu:
        return 0x5D;
    case Qt::Key_NumLock:
        return 0x90;
    case Qt::Key_ScrollLock:
        return 0x91;
    default:
        return key;
    }
}

// The character Windows would deliver for the key stroke, 0 for none.
char WindowsChar(const QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ControlModifier)
            return '\n';
        // With Alt (and without Ctrl) Windows makes a system key of it,
        // which types no character.
        return (event->modifiers() & Qt::AltModifier) ? 0 : '\r';
    }
    if (event->text().isEmpty())
        return 0;
    return TextCodec::ToBytes(event->text()).front();
}

} // namespace

TFormMain::TFormMain(QWidget* parent) : QWidget(parent) {
    FormMain = this;
    // The standard error box: a box that does not block, since errors are
    // reported from inside socket handlers.
    QPointer<TFormMain> self(this);
    ApplicationError::SetHandler([self](const QString& text) {
        auto box = new QMessageBox(QMessageBox::Critical, kApplicationTitle, text, QMessageBox::Ok,
                                   self.data());
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    });
    // Centred on the screen, so without a parent.
    ShowMessage = [](const QString& text, const QString& caption) {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    ChatLog = std::make_unique<TChatLog>();
    CreateControls();
    WireControls();
    FormCreate();
    TCaretRest::Install();
}

TFormMain::~TFormMain() {
    // QWidget's destructor still hides the window and moves the focus: the
    // signals that raises (the history box's, the application's) must not
    // reach the handlers of a window that is gone by then.
    qApp->disconnect(this);
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    ReleaseMembers();
    // The log's view reads the log, which goes with the members before the
    // window's children do.
    delete RichEditChat;
    RichEditChat = nullptr;
    if (FormMain == this)
        FormMain = nullptr;
}

void TFormMain::FormCreate() {
    Status(TStatus::Offline);
    PanelChatInput->hide();
    Tokens = std::make_unique<Bnet::TFields>();
    ChatLog->StampSetting = [this] { return CheckTime->isChecked(); };
    // Within a round only a handler that runs an event loop lets the box
    // change; the round follows it from the next line on.
    connect(CheckTime, &QCheckBox::toggled, ChatLog.get(), &TChatLog::SetStamping);
    connect(ChatLog.get(), &TChatLog::RoundClosed, this, &TFormMain::ChatRoundClosed);

    // Owned through Client alone, without a Qt parent: ReleaseMembers decides
    // when it goes, after its handlers are cleared.
    Client = std::make_unique<TPelboBnetClient>();
    Client->OnLogin = [this](QObject* sender) { HandleLogin(sender); };
    Client->OnLogout = [this](QObject* sender) { HandleLogout(sender); };
    Client->OnData = [this](QObject* sender) { HandleData(sender); };
    Client->OnError = [this](QObject* sender) { HandleError(sender); };
    Client->OnTimeout = [this](QObject* sender) { HandleTimeout(sender); };
    Client->OnLineSent = [this](TPelboBnetClient* sender, std::string_view line) {
        HandleLineSent(sender, line);
    };
    Client->OnSendQueueChange = [this](TPelboBnetClient* sender, TSendQueue::TDropped dropped) {
        HandleSendQueueChange(sender, dropped);
    };
    Client->OnLineRefused = [this](TPelboBnetClient* sender, std::string_view line, bool again) {
        HandleLineRefused(sender, line, again);
    };
    using THandler =
        void (TFormMain::*)(TPelboBnetClient*, std::string_view, std::unique_ptr<TData>);
    static constexpr std::pair<TPelboBnetClient::TDataEvent TPelboBnetClient::*, THandler>
        kHandlers[] = {
#define PELBO_BNET_MESSAGE(code, name, event, handler)                                             \
    {&TPelboBnetClient::event, &TFormMain::handler},
#include "BnetMessages.def"
        };
    for (const auto& [event, handler] : kHandlers) {
        (*Client).*event = [this, handler = handler](TPelboBnetClient* sender,
                                                     std::string_view data,
                                                     std::unique_ptr<TData> lineData) {
            (this->*handler)(sender, data, std::move(lineData));
        };
    }

    ChannelView = std::make_unique<TPelboChannelView>(PanelChannelView);
    // The client's clock takes the time zone once a second instead of at
    // every call; the list reads the time for every line of a flood.
    ChannelView->Clock = &TPelboBnetClient::LocalTimeOfDay;
    if (ChannelView->ListView) {
        SetAlign(ChannelView->ListView, TAlign::Client);
        setTabOrder(ComboInput, ChannelView->ListView);
    }
    ChannelView->SetColor(NamedColors::kBlack);
    ChannelView->SetFontColor(NamedColors::kSilver);
    ImageNames = std::make_unique<QStringList>(ClientImageNames());
    ClientImageList = std::make_unique<TImageList>(TImageList::ClientImages());
    try {
        ChannelView->SetImages(*ClientImageList, *ImageNames);
    } catch (const EAssertionFailed& error) {
        // The set-up ends here: no idle marking and no selection reports.
        ApplicationError::Show(QStringLiteral("%1 (%2)").arg(
            QString::fromStdString(error.what()), QStringLiteral("TPelboChannelView::SetImages")));
        return;
    }
    ChannelView->SetIdleTime(180);
    ChannelView->OnUserChange = [this] { HandleChannel_UserChange(); };

    // With nothing focused the first control of the Tab sequence takes it.
    if (!focusWidget())
        PanelControl->setFocus(Qt::OtherFocusReason);
}

// The controls' events, as the window's description binds them: they work
// whatever becomes of the set-up in FormCreate.
void TFormMain::WireControls() {
    // Input routing: keys of the input line, the history box, the log and
    // the four connection edits; the mouse on the title bar, the grip and
    // the connect and disconnect buttons.
    for (QObject* watched : std::initializer_list<QObject*>{
             MemoInput, ComboInput, RichEditChat, EditAccount, EditPasswort, EditServer,
             EditChannel, PanelControl, PanelResize, ButtonConnect, ButtonDisconnect})
        if (watched)
            watched->installEventFilter(this);
    // After the box's own focus handling, which selects its whole text.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == ComboInput)
            ComboInputFocusIn();
    });
    connect(ComboInput, &QComboBox::activated, this, [this](int) { ComboInputChange(); });

    connect(ButtonChatPause, &QAbstractButton::clicked, this, [this] { ButtonChatPauseClick(); });
    connect(ButtonChatClear, &QAbstractButton::clicked, this, [this] { ButtonChatClearClick(); });
    connect(ButtonChatSave, &QAbstractButton::clicked, this, [this] { ButtonChatSaveClick(); });
    connect(ButtonConnect, &QAbstractButton::clicked, this, [this] {
        if (!SecondClickOfSwap(ButtonConnect))
            ButtonConnectClick();
    });
    connect(ButtonDisconnect, &QAbstractButton::clicked, this, [this] {
        if (!SecondClickOfSwap(ButtonDisconnect))
            ButtonDisconnectClick();
    });
    connect(ButtonOptions, &QAbstractButton::clicked, this, [this] { ButtonOptionsClick(); });
    connect(ButtonOptionsClose, &QAbstractButton::clicked, this,
            [this] { ButtonOptionsCloseClick(); });
    connect(ButtonOptionsLoad, &QAbstractButton::clicked, this,
            [this] { ButtonOptionsLoadClick(); });
    connect(ButtonOptionsSave, &QAbstractButton::clicked, this,
            [this] { ButtonOptionsSaveClick(); });
    connect(ButtonSend, &QAbstractButton::clicked, this, [this] { ButtonSendClick(); });
    connect(ButtonWhisper, &QAbstractButton::clicked, this, [this] { ButtonWhisperClick(); });
    connect(ButtonInfo, &QAbstractButton::clicked, this, [this] { ButtonInfoClick(); });
    connect(ButtonExit, &QAbstractButton::clicked, this, [this] { ButtonExitClick(); });
    connect(ButtonMinimize, &QAbstractButton::clicked, this, [this] { ButtonMinimizeClick(); });
    connect(TimerHelp, &QTimer::timeout, this, [this] { TimerHelpTimer(TimerHelp); });
    TimerHelp->start();
}

void TFormMain::Status(const QString& text, const QColor& color) {
    PanelStatus->SetCaption(text);
    PanelStatus->SetFontColor(color);
}

void TFormMain::Status(TStatus status) {
    const TStatusLook& look = StatusLook(status);
    Status(look.Word.toString(), look.Color);
}

void TFormMain::DebugAddLine(const QString&) {}

void TFormMain::Quit() {
    QApplication::quit();
}

void TFormMain::FormCloseQuery(bool& canClose) {
    Quit();
    canClose = true;
}

void TFormMain::FormClose() {
    ReleaseMembers();
}

void TFormMain::ReleaseMembers() {
    Tokens.reset();
    ImageNames.reset();
    if (Client) {
        // Closing the socket would raise OnLogout into a half-released window.
        Client->ClearEvents();
        Client.reset();
    }
    if (ChannelView)
        ChannelView->OnUserChange = nullptr;
    ChannelView.reset();
}

void TFormMain::ButtonExitClick() {
    Quit();
}

void TFormMain::ButtonMinimizeClick() {
    showMinimized();
}

// FormCloseQuery always lets the window close.
void TFormMain::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(canClose);
    FormClose();
    event->accept();
}

void TFormMain::resizeEvent(QResizeEvent* event) {
    AlignControls(this);
    QWidget::resizeEvent(event);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        if (watched == ComboInput && !ComboInput->isEditable())
            ComboInputFirstShown();
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (RouteKey(watched, static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (RouteMouse(watched, static_cast<QMouseEvent*>(event)))
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The history box is hidden until the first login, and its text field is
// most of what the box costs to make: the field comes as the box first
// shows, before anything can reach it.
void TFormMain::ComboInputFirstShown() {
    ComboInput->setEditable(true);
    QLineEdit* edit = ComboInput->lineEdit();
    // The history keeps inputs of any length; Qt would cut them at 32767.
    edit->setMaxLength(std::numeric_limits<int>::max());
    connect(edit, &QLineEdit::textEdited, this, [this](const QString&) { ComboInputChange(); });
}

// Runs the key handlers of the control in Windows order: key down, then the
// character if one is left, or key up. True when a handler swallowed it.
bool TFormMain::RouteKey(QObject* watched, QKeyEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    if (watched == RichEditChat)
        return press && RouteLogKey(event);
    if (watched == MemoInput) {
        // The page keys scroll the log, as in other chat clients; the
        // keyboard stays here.
        if (press && (event->matches(QKeySequence::MoveToPreviousPage) ||
                      event->matches(QKeySequence::MoveToNextPage))) {
            QCoreApplication::sendEvent(RichEditChat, event);
            return true;
        }
        int key = WindowsKeyCode(event->key());
        if (!press) {
            // Windows repeats only the key-down of a held key.
            if (event->isAutoRepeat())
                return false;
            MemoInputKeyUp(watched, key, event->modifiers());
            return key == 0;
        }
        MemoInputKeyDown(watched, key, event->modifiers());
        if (key == 0)
            return true;
        if (char ch = WindowsChar(event)) {
            MemoInputKeyPress(watched, ch);
            if (ch == 0)
                return true;
        }
        // One line only: Enter never breaks it.
        return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    }
    // The box's own text field hands its keys to the box, or passes on to it
    // what it leaves unhandled: the box sees every delivery exactly once.
    if (watched == ComboInput) {
        if (!press)
            return false;
        char ch = WindowsChar(event);
        if (ch == 0)
            return false;
        ComboInputKeyPress(watched, ch);
        return ch == 0;
    }
    if (watched == EditAccount || watched == EditPasswort || watched == EditServer ||
        watched == EditChannel) {
        if (!press)
            return false;
        int key = WindowsKeyCode(event->key());
        EditPasswortKeyDown(watched, key, event->modifiers());
        if (key == 0)
            return true;
        char ch = WindowsChar(event);
        if (ch == 0)
            return false;
        EditAccountKeyPress(watched, ch);
        return ch == 0;
    }
    return false;
}

bool TFormMain::SecondClickOfSwap(const QAbstractButton* clicked) {
    const std::optional<quint64> at = std::exchange(FSwapPressAt, std::nullopt);
    const auto interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const bool second = at && FSwapClicked && FSwapClicked != clicked && *at >= FSwapClickAt &&
                        *at - FSwapClickAt < interval;
    FSwapClicked = at ? clicked : nullptr;
    FSwapClickAt = at.value_or(0);
    return second;
}

bool TFormMain::RouteMouse(QObject* watched, QMouseEvent* event) {
    if (watched == ButtonConnect || watched == ButtonDisconnect) {
        // The second press of a double click may come as its double click alone.
        if ((event->type() == QEvent::MouseButtonPress ||
             event->type() == QEvent::MouseButtonDblClick) &&
            event->button() == Qt::LeftButton)
            FSwapPressAt = event->timestamp();
        return false;
    }
    if (watched != PanelControl && watched != PanelResize)
        return false;
    const bool title = watched == PanelControl;
    // The position inside the control is taken from the pointer's screen
    // position against where the window is now. The event's own local
    // position was measured against where the window was when the pointer
    // moved; during a fast drag the window has moved on since, and adding
    // its new place to that would throw it off.
    if (event->type() == QEvent::MouseButtonPress && !title)
        FGripCorner = QPoint(width(), height()) - PanelResize->mapTo(this, QPoint());
    const QPoint origin = title ? pos() + PanelControl->mapTo(this, QPoint())
                                : pos() + QPoint(width(), height()) - FGripCorner;
    const QPoint p = event->globalPosition().toPoint() - origin;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: // the second press of a double click
        if (title)
            PanelControlMouseDown(watched, event->button(), event->modifiers(), p.x(), p.y());
        else
            PanelResizeMouseDown(watched, event->button(), event->modifiers(), p.x(), p.y());
        break;
    case QEvent::MouseMove:
        if (title)
            PanelControlMouseMove(watched, event->modifiers(), p.x(), p.y());
        else
            PanelResizeMouseMove(watched, event->modifiers(), p.x(), p.y());
        break;
    default:
        if (title)
            PanelControlMouseUp(watched, event->button(), event->modifiers(), p.x(), p.y());
        else
            PanelResizeMouseUp(watched, event->button(), event->modifiers(), p.x(), p.y());
        break;
    }
    return true;
}
