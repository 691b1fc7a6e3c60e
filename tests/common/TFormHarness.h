#pragma once

// The window's parts that its tests reach through Form come with it.
#include "ApplicationError.h"
#include "BnetProtocol.h"
#include "Main.h"
#include "TChatLogView.h"
#include "TGatewayFixture.h"
#include "TOwnUserSettings.h"
#include "TPelboBnetClient.h"
#include "TPelboChannelView.h"

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QtTest>
#include <chrono>
#include <memory>
#include <optional>

// How a test wants the window before it starts. The defaults give a log
// that reads the same on every machine: time stamps at a fixed time of day
// in the German long time format.
struct TFormSetUp {
    // Time stamps before each log line; without them a line is exactly the
    // text its handler wrote.
    bool Stamps = true;
    // Lines the window writes and lines that arrive take their stamp from
    // TFormHarness::ClockMSecs; otherwise from the real clock.
    bool FixedClock = true;
    // The locale whose long time format the stamps follow; none: the
    // machine's, as it stands.
    std::optional<QLocale> Locale = QLocale(QLocale::German, QLocale::Germany);
    // The login time-out in seconds; 0: the window's own.
    int TimeoutSeconds = 0;
    // The login time-out in milliseconds, for tests that wait for it; 0:
    // TimeoutSeconds.
    int TimeoutMSecs = 0;
    // "laden" and "speichern" use a settings place of the harness's own
    // (TFormHarness::UserSettings), not the user's. On Windows every
    // harness has one, as the registry key is not set per process.
    bool OwnSettingsFolder = false;
    // Makes the window the active one after showing it.
    bool Activate = true;
    // The send queue paced by the real clock; otherwise by the harness's
    // own (TFormHarness::SendClock), which the test moves on, so that lines
    // waiting for the server's allowance cost no real time.
    bool RealSendClock = false;
};

// A session against the gateway as a user has it: the real clock and the
// machine's locale, time stamps off unless a test turns them on, so that
// log lines can be compared as they stand.
inline const TFormSetUp kSessionSetUp{
    .Stamps = false, .FixedClock = false, .Locale = std::nullopt, .Activate = false};
// The same against a real server: what is sent is paced by the real clock
// too, as the server counts it.
inline const TFormSetUp kLiveSetUp{.Stamps = false,
                                   .FixedClock = false,
                                   .Locale = std::nullopt,
                                   .Activate = false,
                                   .RealSendClock = true};

// What the window logs in with, and how the gateway answers.
struct TFormLogin {
    QString Account = QStringLiteral("abc");
    QString Password = QStringLiteral("secret");
    QString Channel = QStringLiteral("Public Chat");
    // The second receive event, which completes the login; the client then
    // asks to join Channel.
    QByteArray Answer = "1018 INFO \"Welcome\"\r\n";
    // The name the server gives the session in its 2010 line; empty: the
    // account.
    QString Name = QString();
};

// The gateway's answer that puts the client into the channel at once.
inline const QByteArray kChannelAnswer = "1007 CHANNEL \"Public Chat\"\r\n";

// The real main window as the window tests meet it: shown, with a scripted
// gateway of its own on the loopback interface to log in at, and with the
// standard error box and the message boxes recorded instead of shown.
// What it changes for the whole program (the default locale, the settings
// place) it puts back when it goes, so that a test leaves nothing behind
// for the next one.
class TFormHarness {
public:
    // Every wait of a login; long, for the builds with sanitizers.
    static constexpr int kWaitMs = 10000;

    TFormHarness();
    explicit TFormHarness(const TFormSetUp& setUp);
    ~TFormHarness();
    TFormHarness(const TFormHarness&) = delete;
    TFormHarness& operator=(const TFormHarness&) = delete;

    TGatewayFixture Gateway;
    std::unique_ptr<TFormMain> Form;
    // What the standard error box would have shown.
    QStringList Errors;
    // The message boxes' texts and captions, in order.
    QStringList Messages;
    QStringList MessageCaptions;
    // Milliseconds of the day of the fixed clock.
    int ClockMSecs = 13 * 3600000 + 4 * 60000 + 5000;
    // The send queue's clock, unless TFormSetUp::RealSendClock: this, plus
    // the real time since the harness began, so that the short wait for
    // the server's answer to a line passes by itself.
    TSendQueue::TClock::time_point SendClock{std::chrono::hours(1)};
    TSendQueue::TClock::time_point SendNow() const;
    // The settings place of TFormSetUp::OwnSettingsFolder (null otherwise).
    std::unique_ptr<TOwnUserSettings> UserSettings;
    const TSendQueue::TClock::time_point SendClockStart = TSendQueue::TClock::now();

    // --- typing and clicking -----------------------------------------------

    static QByteArray WireLine(const QByteArray& text) { return text + QByteArray("\r\n", 2); }
    // Types text key by key; characters beyond ASCII come as key events
    // that carry only their text, as from a keyboard layout that has them.
    static void Type(QWidget* widget, const QString& text);
    static void TypeInto(QLineEdit* edit, const QString& text);
    static void Click(QAbstractButton* button);

    // --- logging in ----------------------------------------------------------

    // Types the connection data into the options and points the window at
    // the gateway (or at another port, such as a refusing one, or another
    // server).
    void EnterLoginData(const TFormLogin& login = {}, quint16 port = 0,
                        const QString& server = TGatewayFixture::Host());
    // Enters the data and clicks "Verbinden".
    void ClickConnect(const TFormLogin& login = {}, quint16 port = 0,
                      const QString& server = TGatewayFixture::Host());
    // Clicks "Verbinden" and waits until a new connection has brought the
    // gateway the preamble. Each step's failure is reported by the caller's
    // QVERIFY.
    bool ConnectUntilPreamble(const TFormLogin& login = {});
    // Connects, answers the preamble with two receive events (the 2010 line
    // with login.Name or the account, then login.Answer) and waits for the join and until the
    // client has handled everything it received.
    bool LogIn(const TFormLogin& login = {});
    // Logs in and fills the channel with the named members.
    bool LogInWithMembers(const QStringList& names);

    // Moves the send queue's clock on and sends the lines due by then.
    void PassSendTime(std::chrono::milliseconds time);
    // Moves it on from one due line to the next until no line waits (or the
    // connection is gone).
    void SendWaitingLines();
    // Moves it on only past the answer times of lines just sent: what the
    // server's allowance lets out now goes, the rest waits.
    void PassAnswerTimes();
    // While a line is in flight: lets its acknowledgement come, and
    // returns true.
    bool PassInFlight();

    // The three ways the input bar goes while logged in, as rows of a
    // column "how": "pause", "disconnect" ("Trennen") and "server" (the
    // server logs the user out).
    static void AddWaysTheInputBarGoes();

    // --- what the window shows -----------------------------------------------

    // The log's lines as the widget holds them (none for an empty widget).
    QStringList LogLines() const;
    // The last count lines, oldest first; read from the end, so that a long
    // log costs nothing extra.
    QStringList Tail(int count) const;
    int LineCount() const;
    QString LastLogLine() const;
    bool LogShows(const QString& line) const { return LogLines().contains(line); }
    // The colour of a line's message part: the colour of its last character.
    QColor LineColor(int line) const;
    QColor LastLineColor() const { return LineColor(LineCount() - 1); }

    QString StatusText() const;
    QColor StatusColor() const;

    TMemberListView* Members() const;
    QStringList MemberNames() const;
    // Selects a member the way a user does, with a click on its row.
    void SelectMember(const QString& name);

private:
    std::optional<QLocale> FFormerLocale;
};

// Named colours of the log and the status word.
namespace Colors {
inline const QColor Black(0, 0, 0);
inline const QColor Green(0, 128, 0);
inline const QColor Olive(128, 128, 0);
inline const QColor Navy(0, 0, 128);
inline const QColor Grey(128, 128, 128);
inline const QColor Red(255, 0, 0);
inline const QColor Yellow(255, 255, 0);
inline const QColor Lime(0, 255, 0);
} // namespace Colors
