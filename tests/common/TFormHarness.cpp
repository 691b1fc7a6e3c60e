/*
 * Builds the real main window for a test, replaces its clocks and message boxes with ones the test
 * controls, and drives it through simulated keys and clicks against a scripted gateway. The
 * constructor has to finish its wiring before the window is shown; after that a login runs from
 * typed data over the connect click to the gateway's answers. Lines held back by the send queue go
 * out when the test moves the queue's clock, which the window and the harness share. The remaining
 * methods read the log, status and member list back from the widgets.
 */
#include "TFormHarness.h"
#include "TChatLog.h"

#include "TMemberListView.h"
#include "TPelboBnetClientTestAccess.h"

#include <QAbstractButton>

TFormHarness::TFormHarness() : TFormHarness(TFormSetUp()) {}

TFormHarness::TFormHarness(const TFormSetUp& setUp) {
#ifdef Q_OS_WIN
    const bool ownSettings = true;
#else
    const bool ownSettings = setUp.OwnSettingsFolder;
#endif
    // Made before the window and released after it, so one settings place covers the window's
    // whole life.
    if (ownSettings)
        UserSettings = std::make_unique<TOwnUserSettings>();
    if (setUp.Locale) {
        // A default-constructed QLocale is the current default, so it must be saved before the
        // next line replaces it. Left empty, it tells the destructor that there is nothing to put
        // back.
        FFormerLocale = QLocale();
        QLocale::setDefault(*setUp.Locale);
    }
    const auto recordError = [this](const QString& text) { Errors << text; };
    // Before the window, so that an error while building it is recorded
    // too, and again after it, because it installs the real box.
    ApplicationError::SetHandler(recordError);
    Form = std::make_unique<TFormMain>();
    ApplicationError::SetHandler(recordError);
    // Both lists grow together, so a text and its caption share the same index.
    Form->ShowMessage = [this](const QString& text, const QString& caption) {
        Messages << text;
        MessageCaptions << caption;
    };
    Form->CheckTime->setChecked(setUp.Stamps);
    if (setUp.FixedClock) {
        // ClockMSecs is read at each call, so a test can change it between two lines. Its starting
        // value, 47045000, gives 13:04:05.
        Form->ChatLog->Clock = [this] { return QTime::fromMSecsSinceStartOfDay(ClockMSecs); };
        Form->Client->Clock = Form->ChatLog->Clock;
    }
    if (!setUp.RealSendClock)
        Form->Client->SendQueue.Clock = [this] { return SendNow(); };
    // On loopback the peer has every byte the moment the system has sent
    // it: where the system cannot tell, the window need not assume more.
    Form->Client->Unacknowledged = [client = Form->Client.get()] {
        return std::optional<std::size_t>(client->UnacknowledgedBytes().value_or(0));
    };
    if (setUp.TimeoutSeconds > 0)
        Form->Client->TimeoutSeconds = setUp.TimeoutSeconds;
    if (setUp.TimeoutMSecs > 0)
        TPelboBnetClientTestAccess::SetTimeoutMSecs(*Form->Client, setUp.TimeoutMSecs);
    Form->show();
    if (setUp.Activate) {
        Form->activateWindow();
        QApplication::setActiveWindow(Form.get());
    }
}

// The window goes first, while the lists and clocks its callbacks reach through this are still
// alive. Left to the members' own order, Errors and Messages would be destroyed before Form.
TFormHarness::~TFormHarness() {
    Form.reset();
    ApplicationError::SetHandler({});
    if (FFormerLocale)
        QLocale::setDefault(*FFormerLocale);
    UserSettings.reset();
}

// Works on UTF-16 units, so a character outside the basic plane arrives as two key events.
void TFormHarness::Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void TFormHarness::TypeInto(QLineEdit* edit, const QString& text) {
    edit->clear();
    Type(edit, text);
}

void TFormHarness::Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

void TFormHarness::EnterLoginData(const TFormLogin& login, quint16 port, const QString& server) {
    TypeInto(Form->EditAccount, login.Account);
    TypeInto(Form->EditPasswort, login.Password);
    TypeInto(Form->EditServer, server);
    TypeInto(Form->EditChannel, login.Channel);
    // Port 0 stands for the gateway's port, which is itself 0 until the gateway listens;
    // ConnectUntilPreamble therefore starts listening before it gets here.
    Form->ServerPort = port != 0 ? port : Gateway.Port();
}

void TFormHarness::ClickConnect(const TFormLogin& login, quint16 port, const QString& server) {
    EnterLoginData(login, port, server);
    Click(Form->ButtonConnect);
}

bool TFormHarness::ConnectUntilPreamble(const TFormLogin& login) {
    // A second login in the same test finds the port set and keeps the listener.
    if (Gateway.Port() == 0 && !Gateway.Listen())
        return false;
    // Counted before the click, so that an earlier connection can't pass for the new one.
    const int before = Gateway.ConnectionCount();
    ClickConnect(login);
    const auto preamble =
        Bnet::LoginPreamble(login.Account.toStdString(), login.Password.toStdString());
    // The order matters: the byte count is taken from the latest connection, which is the new one
    // only once the first wait has succeeded.
    return Gateway.WaitForConnections(before + 1, kWaitMs) &&
           Gateway.WaitForReceived(qsizetype(preamble.size()), kWaitMs);
}

bool TFormHarness::LogIn(const TFormLogin& login) {
    if (!ConnectUntilPreamble(login))
        return false;
    Gateway.SendSegment("2010 NAME " +
                        (login.Name.isEmpty() ? login.Account : login.Name).toUtf8() + "\r\n");
    Gateway.SendSegment(login.Answer);
    // The join line can reach the gateway while the client still has received data to handle,
    // hence the second wait.
    return Gateway.WaitForReceivedSuffix(WireLine("/join " + login.Channel.toUtf8()), kWaitMs) &&
           QTest::qWaitFor([this] { return Form->Client->Active() && !Form->Client->HasData; },
                           kWaitMs);
}

void TFormHarness::PassSendTime(std::chrono::milliseconds time) {
    SendClock += time;
    TPelboBnetClientTestAccess::SendDue(*Form->Client);
}

void TFormHarness::SendWaitingLines() {
    TPelboBnetClient& client = *Form->Client;
    while (client.Active() && client.SendQueue.Waiting() > 0) {
        if (PassInFlight())
            continue;
        const TSendQueue::TClock::time_point now = SendNow();
        // Never moves the clock back: a line due in 3 s moves it by 3 s, while an overdue line or
        // no due time moves it by nothing.
        SendClock += std::max(client.SendQueue.NextDue().value_or(now), now) - now;
        TPelboBnetClientTestAccess::SendDue(client);
    }
}

// With 2 s added by the test and 30 ms of real time gone, this reads 2.03 s past its start.
TSendQueue::TClock::time_point TFormHarness::SendNow() const {
    return SendClock + (TSendQueue::TClock::now() - SendClockStart);
}

// True means only that a line was in flight on entry; it may still be, so callers loop and check
// the connection again.
bool TFormHarness::PassInFlight() {
    TPelboBnetClient& client = *Form->Client;
    if (!client.SendQueue.InFlightSince())
        return false;
    // The acknowledgement comes from the system, in real time.
    QTest::qWait(1);
    TPelboBnetClientTestAccess::SendDue(client);
    return true;
}

void TFormHarness::PassAnswerTimes() {
    TPelboBnetClient& client = *Form->Client;
    while (client.Active() && client.SendQueue.Waiting() > 0) {
        if (PassInFlight())
            continue;
        const std::optional<TSendQueue::TClock::time_point> due = client.SendQueue.NextDue();
        const TSendQueue::TClock::time_point now = SendNow();
        // A line due exactly kAnswerTime ahead still goes; one due later, or no known due time,
        // ends the loop with lines left waiting.
        if (!due || *due - now > TSendQueue::kAnswerTime)
            return;
        SendClock += std::max(*due, now) - now;
        TPelboBnetClientTestAccess::SendDue(client);
    }
}

bool TFormHarness::LogInWithMembers(const QStringList& names) {
    if (!LogIn())
        return false;
    QByteArray segment = kChannelAnswer;
    for (const QString& name : names)
        segment += "1001 USER " + name.toUtf8() + " 0010 [CHAT]\r\n";
    Gateway.SendSegment(segment);
    // Compares order as well as names, and relies on the pause inside SendSegment for the client
    // to take the lines in.
    return MemberNames() == names;
}

void TFormHarness::AddWaysTheInputBarGoes() {
    QTest::addColumn<QString>("how");
    QTest::newRow("pause") << "pause";
    QTest::newRow("Trennen") << "disconnect";
    QTest::newRow("logout by the server") << "server";
}

QStringList TFormHarness::LogLines() const {
    return Tail(LineCount());
}

QStringList TFormHarness::Tail(int count) const {
    QStringList lines;
    // Walks backwards and prepends, which keeps the oldest line first. A count above the log's
    // length gives the whole log, and zero gives an empty list.
    for (qsizetype line = LineCount() - 1; line >= 0 && lines.size() < count; --line)
        lines.prepend(Form->ChatLog->LineText(line));
    return lines;
}

int TFormHarness::LineCount() const {
    return int(Form->ChatLog->LineCount());
}

QString TFormHarness::LastLogLine() const {
    const int count = LineCount();
    return count == 0 ? QString() : Form->ChatLog->LineText(count - 1);
}

QColor TFormHarness::LineColor(int line) const {
    const TChatLog& log = *Form->ChatLog;
    // LastLineColor passes -1 for an empty log, which gives an invalid colour here.
    if (line < 0 || line >= log.LineCount())
        return {};
    // A line that is all prefix shows only black.
    if (log.Store().PrefixLength(line) == log.LineText(line).size())
        return TChatLogView::Color(TLineColor::Black);
    return TChatLogView::Color(log.Store().LineColor(line));
}

QString TFormHarness::StatusText() const {
    return Form->PanelStatus->Caption();
}

QColor TFormHarness::StatusColor() const {
    return Form->PanelStatus->FontColor();
}

TMemberListView* TFormHarness::Members() const {
    return Form->ChannelView->ListView;
}

QStringList TFormHarness::MemberNames() const {
    QStringList names;
    for (int i = 0; i < Members()->RowCount(); ++i)
        names << Members()->Caption(i);
    return names;
}

// Clicks the first row with that caption; without a match nothing is clicked and the selection
// stays as it was.
void TFormHarness::SelectMember(const QString& name) {
    for (int i = 0; i < Members()->RowCount(); ++i) {
        if (Members()->Caption(i) == name) {
            const QRect rect = Members()->RowRect(i);
            QTest::mouseClick(Members()->viewport(), Qt::LeftButton, {}, rect.center());
            return;
        }
    }
}
