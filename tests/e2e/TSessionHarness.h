#pragma once

#include "ApplicationError.h"
#include "BnetProtocol.h"
#include "Main.h"
#include "TChatLogView.h"
#include "TGatewayFixture.h"
#include "TPelboBnetClient.h"
#include "TPelboChannelView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>
#include <memory>

// The real window as a user meets it, pointed at a scripted gateway on the
// loopback interface. Message boxes and the standard error box are recorded
// instead of shown. Time stamps are off unless a test turns them on, so
// that log lines can be compared as they stand.
class TSessionHarness {
public:
    TGatewayFixture Gateway;
    std::unique_ptr<TFormMain> Form;
    QStringList MessageTexts;
    QStringList MessageCaptions;
    QStringList ErrorBoxes;

    TSessionHarness() {
        Form = std::make_unique<TFormMain>();
        // After the window, which installs its own message box.
        ApplicationError::SetHandler([this](const QString& text) { ErrorBoxes << text; });
        Form->ShowMessage = [this](const QString& text, const QString& caption) {
            MessageTexts << text;
            MessageCaptions << caption;
        };
        Form->CheckTime->setChecked(false);
        Form->show();
    }

    ~TSessionHarness() {
        Form.reset();
        ApplicationError::SetHandler({});
    }

    TSessionHarness(const TSessionHarness&) = delete;
    TSessionHarness& operator=(const TSessionHarness&) = delete;

    static QByteArray WireLine(const QByteArray& text) { return text + QByteArray("\r\n", 2); }

    // Types text key by key; characters beyond ASCII come as key events
    // that carry only their text, as from a keyboard layout that has them.
    static void Type(QWidget* widget, const QString& text) {
        for (const QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(widget, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }

    static void TypeInto(QLineEdit* edit, const QString& text) {
        edit->clear();
        Type(edit, text);
    }

    // Types the connection data into the options and points the window at
    // the fixture (or at another port, such as a refusing one).
    void EnterLoginData(const QString& account, const QString& password, const QString& channel,
                        quint16 port = 0) {
        TypeInto(Form->EditAccount, account);
        TypeInto(Form->EditPasswort, password);
        TypeInto(Form->EditServer, TGatewayFixture::Host());
        TypeInto(Form->EditChannel, channel);
        Form->ServerPort = port != 0 ? port : Gateway.Port();
    }

    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Clicks "Verbinden" with the given data and waits until the gateway has
    // the preamble. Each step's failure is reported by the caller's QVERIFY.
    bool ConnectUntilPreamble(const QString& account, const QString& password,
                              const QString& channel = QStringLiteral("Public Chat")) {
        if (Gateway.Port() == 0 && !Gateway.Listen())
            return false;
        EnterLoginData(account, password, channel);
        Click(Form->ButtonConnect);
        const auto preamble = Bnet::LoginPreamble(account.toStdString(), password.toStdString());
        return Gateway.WaitForClient() && Gateway.WaitForReceived(qsizetype(preamble.size()));
    }

    // Connects, answers the preamble with two receive events and waits for
    // the join.
    bool Login(const QString& account = QStringLiteral("abc"),
               const QString& password = QStringLiteral("secret"),
               const QString& channel = QStringLiteral("Public Chat")) {
        if (!ConnectUntilPreamble(account, password, channel))
            return false;
        Gateway.SendSegment("2010 NAME " + account.toUtf8() + "\r\n");
        Gateway.SendSegment("1018 INFO \"Welcome\"\r\n");
        return Gateway.WaitForReceivedSuffix(WireLine("/join " + channel.toUtf8()));
    }

    // Logs in and fills the channel with the named members.
    bool LoginWithMembers(const QStringList& names) {
        if (!Login())
            return false;
        QByteArray segment = "1007 CHANNEL \"Public Chat\"\r\n";
        for (const QString& name : names)
            segment += "1001 USER " + name.toUtf8() + " 0010 [CHAT]\r\n";
        Gateway.SendSegment(segment);
        return MemberNames() == names;
    }

    // The three ways the input bar goes while logged in, as rows of a
    // column "how": "pause", "disconnect" ("Trennen") and "server" (the
    // server logs the user out).
    static void AddWaysTheInputBarGoes() {
        QTest::addColumn<QString>("how");
        QTest::newRow("pause") << "pause";
        QTest::newRow("Trennen") << "disconnect";
        QTest::newRow("logout by the server") << "server";
    }

    // --- what the window shows ---------------------------------------------

    QStringList LogLines() const {
        QStringList lines;
        for (qsizetype line = 0; line < Form->RichEditChat->LineCount(); ++line)
            lines << Form->RichEditChat->LineText(line);
        return lines;
    }

    QString LastLogLine() const {
        const QStringList lines = LogLines();
        return lines.isEmpty() ? QString() : lines.last();
    }

    // The colour of a line's message part: the colour of its last character.
    QColor LineColor(int line) const {
        const TChatLogView& log = *Form->RichEditChat;
        if (line < 0 || line >= log.LineCount())
            return {};
        // A line that is all prefix shows only black.
        if (log.PrefixLength(line) == log.LineView(line).size())
            return TChatLogView::Color(TLineColor::Black);
        return TChatLogView::Color(log.LineColor(line));
    }

    QColor LastLineColor() const { return LineColor(int(LogLines().size()) - 1); }

    QString StatusText() const { return Form->PanelStatus->Caption(); }
    QColor StatusColor() const { return Form->PanelStatus->FontColor(); }

    TMemberListView* Members() const { return Form->ChannelView->ListView; }

    QStringList MemberNames() const {
        QStringList names;
        for (int i = 0; i < Members()->RowCount(); ++i)
            names << Members()->Caption(i);
        return names;
    }

    // Selects a member the way a user does, with a click on its row.
    void SelectMember(const QString& name) {
        for (int i = 0; i < Members()->RowCount(); ++i) {
            if (Members()->Caption(i) == name) {
                const QRect rect = Members()->RowRect(i);
                QTest::mouseClick(Members()->viewport(), Qt::LeftButton, {}, rect.center());
                return;
            }
        }
    }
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
