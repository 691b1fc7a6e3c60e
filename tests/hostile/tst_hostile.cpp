// Servers that misbehave, run against the real window on the offscreen
// platform over loopback TCP. Whatever a server sends, every case must end
// with the window still answering, the next well-formed line shown as it
// should be, nothing shown that was not meant to be shown, and no crash,
// hang or sanitizer report.

#include "OutOfMemoryAtStamp.h"
#include "TFormHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrl>
#include <memory>

namespace {

const QByteArray kJoin = QByteArray("/join Public Chat\r\n", 19);
constexpr int kWaitMs = 10000;

QByteArray Repeat(const QByteArray& line, int count) {
    QByteArray bytes;
    bytes.reserve(line.size() * count);
    for (int i = 0; i < count; ++i)
        bytes += line;
    return bytes;
}

// Bytes of every value, CR and LF among them, from a fixed seed.
QByteArray Junk(int size, quint32 seed) {
    QByteArray bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return bytes;
}

// Time stamps are off, so a log line is exactly the text a handler wrote;
// the login time-out is one second, so the cases that wait for it stay
// short.
const TFormSetUp kHostileSetUp{.Stamps = false,
                               .FixedClock = false,
                               .Locale = std::nullopt,
                               .TimeoutSeconds = 1,
                               .Activate = false};

// Logs in with two receive events, the second of which makes the client
// join its channel, and waits until the join shows.
bool LogIn(TFormHarness& session) {
    return session.LogIn({.Answer = kChannelAnswer}) &&
           QTest::qWaitFor(
               [&] { return session.LastLogLine() == "abc betritt den Channel Public Chat"; },
               kWaitMs);
}

// A well-formed talk line sent now must come out as the log's last line.
bool ShowsProbe(TFormHarness& session, const QString& tag) {
    session.Gateway.SendSegment("1005 TALK probe 0010 \"" + tag.toLatin1() + "\"\r\n", 0);
    const QString expected = "<probe> " + tag;
    return QTest::qWaitFor([&] { return session.LastLogLine() == expected; }, kWaitMs) &&
           QApplication::activeModalWidget() == nullptr;
}

struct TCodeCase {
    int Code;
    const char* Keyword;
    bool Writes; // every line of this code writes one log line
};

// The codes of the handler table, each with the keyword its server sends.
const TCodeCase kCodes[] = {
    {1001, "USER", false},
    {1002, "JOIN", true},
    {1003, "LEAVE", true},
    {1004, "WHISPER", true},
    {1005, "TALK", true},
    {1006, "BROADCAST", true},
    {1007, "CHANNEL", true},
    {1009, "USER", true},
    {1010, "WHISPER", true},
    {1013, "CHANNELFULL", true},
    {1014, "CHANNELDOESNOTEXIST", true},
    {1015, "CHANNELRESTRICTED", true},
    {1018, "INFO", true},
    {1019, "ERROR", true},
    {1023, "EMOTE", true},
    {2010, "NAME", false},
};

} // namespace

class TestHostile : public QObject {
    Q_OBJECT

private:
    // Line-level cases share one logged-in window: a case that breaks it
    // breaks every later one, which is as visible as a failure gets.
    TFormHarness& Shared() {
        if (!FShared) {
            FShared = std::make_unique<TFormHarness>(kHostileSetUp);
            if (!FShared->Gateway.Listen() || !LogIn(*FShared))
                qFatal("the shared session could not log in");
        }
        return *FShared;
    }
    std::unique_ptr<TFormHarness> FShared;
    int FProbe = 0;

private slots:
    void cleanupTestCase() { FShared.reset(); }

    // Lines that break the framing, the code, the fields or the encoding.
    // expected: the log's last lines after the segments, in order; newLines:
    // how many lines the segments add to the log, or -1 where that depends
    // on what the junk happens to contain.
    void hostileLines_data() {
        QTest::addColumn<QList<QByteArray>>("segments");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("newLines");

        const QByteArray mib(1 << 20, 'x');
        // clang-format off
        QTest::newRow("1 MiB without a line end, then a line") << QList<QByteArray>{mib, "\r\n1018 INFO \"after the long line\"\r\n"} << QStringList{"after the long line"} << 1;
        // Text without a blank is the hardest case for the log's line wrap.
        QTest::newRow("a talk line of 1 MiB without a blank") << QList<QByteArray>{"1005 TALK long 0010 \"" + QByteArray(1 << 20, 'z') + "\"\r\n"} << QStringList{} << -1;
        // clang-format on
        // Just below the bound of a line that arrives in pieces
        // (TLineFramer::kMaxLineBytes), so that the name shows whole however the reads
        // fall; a slow machine reads a longer line in pieces and cuts it.
        const QByteArray hugeName(60 * 1024, 'n');
        // clang-format off
        QTest::newRow("a member whose name is 60 KiB long") << QList<QByteArray>{"1002 JOIN " + hugeName + " 0010 [CHAT]\r\n"} << QStringList{QString::fromLatin1(hugeName) + " betritt den Channel"} << 1;
        // clang-format on
        QByteArray words;
        while (words.size() < (1 << 20))
            words += "word ";
        // clang-format off
        QTest::newRow("1 MiB talk text of words without a line end") << QList<QByteArray>{"1005 TALK big 0010 \"" + words, "\"\r\n1018 INFO \"after the long talk\"\r\n"} << QStringList{"after the long talk"} << -1;
        QTest::newRow("100,000 lines in one segment") << QList<QByteArray>{Repeat("1018 INFO \"one of many\"\r\n", 99999) + "1018 INFO \"the last of many\"\r\n"} << QStringList{"one of many", "the last of many"} << 100000;
        QTest::newRow("binary junk, then a line") << QList<QByteArray>{Junk(64 * 1024, 7), "\r\n1018 INFO \"after the junk\"\r\n"} << QStringList{"after the junk"} << -1;
        QTest::newRow("NUL bytes inside a line") << QList<QByteArray>{QByteArray("1005 TALK nul 0010 \"a\0b\0\"\r\n", 27)} << QStringList{QStringLiteral("<nul> a") + QChar(0) + "b" + QChar(0)} << 1;
        QTest::newRow("bytes 0x80 to 0xFF") << QList<QByteArray>{"1018 INFO \"\xE4\xF6\xFC \x80 \x81 \x9F \xA0\xFF\"\r\n"} << QStringList{QStringLiteral("äöü € ") + QChar(0x81) + QStringLiteral(" Ÿ ") + QChar(0xA0) + QStringLiteral("ÿ")} << 1;
        QTest::newRow("a CR LF pair split across two segments") << QList<QByteArray>{"1018 INFO \"first\"\r", "\n1018 INFO \"second\"\r\n"} << QStringList{"first", "second"} << 2;
        // A lone CR or LF is part of its line; the log shows it as a blank,
        // so that one line of the server stays one line of the log.
        QTest::newRow("a CR ends a segment, no LF follows") << QList<QByteArray>{"1018 INFO \"cr\"\r", "x\r\n"} << QStringList{"cr x"} << 1;
        QTest::newRow("lone CR and lone LF inside a line") << QList<QByteArray>{"1005 TALK crlf 0010 \"a\rb\nc\n\r\"\r\n"} << QStringList{"<crlf> a b c  "} << 1;
        QTest::newRow("empty lines and lines without a code") << QList<QByteArray>{"\r\n\r\nno code here\r\n12 xy\r\n1008 UNKNOWN x\r\n"} << QStringList{} << 0;

        // Markup is text: shown as it came, never interpreted.
        QTest::newRow("markup in a talk text") << QList<QByteArray>{"1005 TALK mark 0010 \"<b>bold</b> <i>x</i>\"\r\n"} << QStringList{"<mark> <b>bold</b> <i>x</i>"} << 1;
        QTest::newRow("an image tag in an info text") << QList<QByteArray>{"1018 INFO \"<img src=file:///etc/passwd>\"\r\n"} << QStringList{"<img src=file:///etc/passwd>"} << 1;
        QTest::newRow("entities in a whisper") << QList<QByteArray>{"1004 WHISPER friend 0010 \"&amp; &lt;b&gt; &#65;\"\r\n"} << QStringList{"==> friend flüstert: &amp; &lt;b&gt; &#65;"} << 1;
        QTest::newRow("a link in a broadcast") << QList<QByteArray>{"1006 BROADCAST <a href=\"http://x\">click</a>\r\n"} << QStringList{"BROADCAST <a href=\"http://x\">click</a>"} << 1;
        QTest::newRow("markup in a member's name") << QList<QByteArray>{"1002 JOIN <u>n</u> 0010 [CHAT]\r\n", "1003 LEAVE <u>n</u> 0010\r\n"} << QStringList{"<u>n</u> betritt den Channel", "<u>n</u> verlässt den Channel"} << 2;
        QTest::newRow("an HTML document as an emote") << QList<QByteArray>{"1023 EMOTE e 0010 \"<html><body><h1>big</h1></body></html>\"\r\n"} << QStringList{"*** e <html><body><h1>big</h1></body></html> ***"} << 1;
        // clang-format on

        // Every code of the handler table with what a careless server sends:
        // no fields, one field, an unterminated quote, flags too short and
        // too long, a stray quote in the name.
        for (const TCodeCase& c : kCodes) {
            const QByteArray code = QByteArray::number(c.Code);
            const QByteArray keyword = c.Keyword;
            const QList<QByteArray> lines{
                code + "\r\n",
                code + " \r\n",
                code + " " + keyword + "\r\n",
                code + " " + keyword + " someone 0010 \"never closed\r\n",
                code + " " + keyword + " someone 001 \"short flags\"\r\n",
                code + " " + keyword + " someone 00100 \"long flags\"\r\n",
                code + " " + keyword + " some\"one 0010 \"quote in the name\"\r\n",
            };
            // clang-format off
            QTest::addRow("code %d, broken", c.Code) << QList<QByteArray>{lines.join()} << QStringList{} << (c.Writes ? int(lines.size()) : 0);
            // clang-format on
        }
        // The cut of a talk text relies on the flags being four characters.
        // clang-format off
        QTest::newRow("talk with five characters of flags") << QList<QByteArray>{"1005 TALK someone 00100 \"hi\"\r\n"} << QStringList{"<someone> \"hi"} << 1;
        QTest::newRow("talk with inner quotes") << QList<QByteArray>{"1005 TALK someone 0010 \"say \"yes\" now\"\r\n"} << QStringList{"<someone> say \"yes\" now"} << 1;
        QTest::newRow("talk with nothing after the flags") << QList<QByteArray>{"1005 TALK someone 0010\r\n"} << QStringList{"<someone> "} << 1;
        // clang-format on
    }
    void hostileLines() {
        QFETCH(QList<QByteArray>, segments);
        QFETCH(QStringList, expected);
        QFETCH(int, newLines);

        TFormHarness& session = Shared();
        const int before = session.LineCount();
        session.Gateway.SendSegments(segments, 0);
        // A line written after the segments marks the moment all of them
        // have been handled.
        const QString marker = QStringLiteral("marker %1").arg(++FProbe);
        session.Gateway.SendSegment("1018 INFO \"" + marker.toLatin1() + "\"\r\n", 0);
        QTRY_COMPARE_WITH_TIMEOUT(session.LastLogLine(), marker, 30000);

        const int added = session.LineCount() - before - 1;
        if (newLines >= 0)
            QCOMPARE(added, newLines);
        QVERIFY(added >= expected.size());
        QCOMPARE(session.Tail(int(expected.size()) + 1).mid(0, expected.size()), expected);

        // The lines added are text in the colours of the table, prefix within the line.
        const TChatLogView& log = *session.Form->RichEditChat;
        for (qsizetype line = log.LineCount() - 1 - added; line < log.LineCount(); ++line) {
            QVERIFY(int(log.Store().LineColor(line)) < kLineColorCount);
            QVERIFY(log.Store().PrefixLength(line) <= log.LineText(line).size());
        }
        QCOMPARE(session.StatusText(), QStringLiteral("online"));
        QVERIFY(session.Form->Client->Active());
        QVERIFY(ShowsProbe(session, QStringLiteral("probe %1").arg(FProbe)));
    }

    // The server's side of a whole short session, one byte per receive
    // event: the login is taken as complete at the second byte, and every
    // line is put together again from its bytes.
    void oneBytePerSegment() {
        TFormHarness session(kHostileSetUp);
        QVERIFY(session.Gateway.Listen());
        session.ClickConnect();
        QVERIFY(session.Gateway.WaitForClient(kWaitMs));
        QVERIFY(session.Gateway.WaitForReceived(15, kWaitMs));
        const QByteArray script = "2010 NAME abc\r\n"
                                  "1007 CHANNEL \"Public Chat\"\r\n"
                                  "1001 USER abc 0010 [CHAT]\r\n"
                                  "1001 USER friend 0010 [STAR]\r\n"
                                  "1005 TALK friend 0010 \"hello \"you\"\"\r\n"
                                  "1018 INFO \"bye\"\r\n";
        for (const char byte : script)
            session.Gateway.SendSegment(QByteArray(1, byte), 1);
        QTRY_COMPARE_WITH_TIMEOUT(session.LastLogLine(), QStringLiteral("bye"), kWaitMs);
        const QStringList lines = session.LogLines();
        QCOMPARE(lines.mid(lines.size() - 3), (QStringList{"abc betritt den Channel Public Chat",
                                                           "<friend> hello \"you\"", "bye"}));
        QVERIFY(session.Gateway.Received().endsWith(kJoin));
        QCOMPARE(session.Form->ChannelView->ListView->RowCount(), 2);
        QVERIFY(ShowsProbe(session, QStringLiteral("after single bytes")));
    }

    // The connection ends at a bad moment. A line cut off by the end is
    // gone with the connection; whole lines the pause held stay, and show,
    // before the notice of the end, when the pause ends. The window goes
    // offline, and a new connection works as the first one did.
    void connectionEnds_data() {
        QTest::addColumn<QString>("when");
        QTest::newRow("in mid-line") << "mid-line";
        QTest::newRow("during the login") << "login";
        QTest::newRow("paused with lines queued") << "paused";
        QTest::newRow("paused past the bound of held lines") << "held";
        QTest::newRow("paused past the bound, then reset") << "held reset";
        QTest::newRow("dropped without a close") << "abort";
    }
    void connectionEnds() {
        QFETCH(QString, when);
        TFormHarness session(kHostileSetUp);
        QVERIFY(session.Gateway.Listen());
        if (when == "login") {
            session.ClickConnect();
            QVERIFY(session.Gateway.WaitForClient(kWaitMs));
            QVERIFY(session.Gateway.WaitForReceived(15, kWaitMs));
            session.Gateway.SendSegment("1019 ERROR \"Hello\"\r\n1018 INFO \"half");
            session.Gateway.CloseClient();
            QTRY_VERIFY_WITH_TIMEOUT(session.LogShows("*** Ausgeloggt"), kWaitMs);
            // The login never completed, so the time-out still comes.
            QTRY_COMPARE_WITH_TIMEOUT(session.LastLogLine(), QStringLiteral("*** Timeout "),
                                      kWaitMs);
            QCOMPARE(session.StatusText(), QStringLiteral("Timeout"));
        } else {
            QVERIFY(LogIn(session));
            if (when == "paused") {
                session.Form->ButtonChatPause->click();
                QCOMPARE(session.StatusText(), QStringLiteral("Pause"));
                session.Gateway.SendSegment(
                    "1018 INFO \"queued one\"\r\n1018 INFO \"queued two\"\r\n");
                QTRY_VERIFY_WITH_TIMEOUT(session.Form->Client->LineQueue.size() >= 2, kWaitMs);
                session.Gateway.CloseClient();
            } else if (when.startsWith("held")) {
#if !defined(__linux__)
                QSKIP("the watch on a held socket is built on Linux's epoll; elsewhere the "
                      "close shows once reading resumes");
#endif
                // Reading stops after a few lines: the socket's own buffer is
                // full, the rest waits in the system's.
                TPelboBnetClient& client = *session.Form->Client;
                client.MaxHeldBytes = 16 * 1024;
                client.LoopBudgetNanos = 1;
                client.SetReadPiece(4096);
                session.Form->ButtonChatPause->click();
                session.Gateway.SendSegment(Repeat("1018 INFO \"queued one\"\r\n", 4000));
                QTRY_VERIFY_WITH_TIMEOUT(client.ReadingHeld(), kWaitMs);
                if (when == "held reset")
                    session.Gateway.ResetClient();
                else
                    session.Gateway.CloseClient();
            } else if (when == "abort") {
                session.Gateway.SendSegment("1005 TALK x 0010 \"cut off");
                session.Gateway.AbortClient();
            } else {
                session.Gateway.SendSegment("1005 TALK x 0010 \"cut off");
                session.Gateway.CloseClient();
            }
            if (when == "paused" || when.startsWith("held")) {
                TPelboBnetClient& client = *session.Form->Client;
                QTRY_VERIFY_WITH_TIMEOUT(!client.Active(), kWaitMs);
                QCOMPARE(session.StatusText(), QStringLiteral("offline"));
                QVERIFY(!session.LogShows("*** Ausgeloggt"));
                const int held = int(client.LineQueue.size());
                QVERIFY(held >= 2);
                session.Form->ButtonChatPause->click();
                QCOMPARE(session.StatusText(), QStringLiteral("offline"));
                QVERIFY(client.LineQueue.empty());
                const QStringList tail = session.Tail(held + 1);
                QCOMPARE(tail.last(), QStringLiteral("*** Ausgeloggt"));
                QCOMPARE(tail.first(), QStringLiteral("queued one"));
                if (when == "paused")
                    QCOMPARE(tail, (QStringList{"queued one", "queued two", "*** Ausgeloggt"}));
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(session.LastLogLine(), QStringLiteral("*** Ausgeloggt"),
                                          kWaitMs);
                QVERIFY(!session.Form->Client->Active());
                QVERIFY(session.Form->Client->LineQueue.empty());
                QCOMPARE(session.StatusText(), QStringLiteral("offline"));
            }
            QVERIFY(!session.LogLines().join('\n').contains("cut off"));
        }
        QVERIFY(session.Form->ButtonConnect->isVisible());
        QVERIFY(!session.Form->ButtonDisconnect->isVisible());

        QVERIFY(LogIn(session));
        QVERIFY(ShowsProbe(session, QStringLiteral("connected again")));
    }

    // The window closes while the server's lines wait in the paused queue:
    // each of them is freed with the client, and the server hears nothing
    // more than the close.
    void closeWithLinesQueued() {
        TFormHarness session(kHostileSetUp);
        QVERIFY(session.Gateway.Listen());
        QVERIFY(LogIn(session));
        session.Form->ButtonChatPause->click();
        session.Gateway.SendSegment(Repeat("1005 TALK x 0010 \"waiting\"\r\n", 1000) +
                                    "1018 INFO \"half a line");
        QTRY_COMPARE_WITH_TIMEOUT(session.Form->Client->LineQueue.size(), std::size_t(1000),
                                  kWaitMs);
        const QByteArray sent = session.Gateway.Received();
        session.Form->close();
        session.Form.reset();
        QVERIFY(session.Gateway.WaitForClientClosed(kWaitMs));
        QCOMPARE(session.Gateway.Received(), sent);
    }

    // A server that sends faster than a paused window shows: past the bound
    // of held lines the window stops reading and TCP keeps the rest; the
    // end of the pause writes what was held, reading goes on, and every
    // line arrives, in order.
    void pausedFloodHeldAtBound() {
        TFormHarness session(kHostileSetUp);
        QVERIFY(session.Gateway.Listen());
        QVERIFY(LogIn(session));
        TPelboBnetClient& client = *session.Form->Client;
        client.MaxHeldBytes = 256 * 1024;
        session.Form->ButtonChatPause->click();
        QVERIFY(session.Form->Paused);
        const int before = session.LineCount();
        constexpr int kLines = 50000;
        QByteArray flood;
        for (int i = 0; i < kLines; ++i)
            flood += "1005 TALK x 0010 \"n" + QByteArray::number(i) + "\"\r\n";
        session.Gateway.SendSegment(flood, 0);
        QTRY_VERIFY_WITH_TIMEOUT(client.ReadingHeld(), kWaitMs);
        const std::size_t held = client.LineQueue.size();
        QTest::qWait(200);
        QCOMPARE(client.LineQueue.size(), held);
        QVERIFY(held < std::size_t(kLines) / 2);
        QCOMPARE(session.LineCount(), before);

        session.Form->ButtonChatPause->click();
        QCOMPARE(session.LineCount(), before + int(held));
        QTRY_COMPARE_WITH_TIMEOUT(session.LineCount(), before + kLines, kWaitMs);
        const QStringList shown = session.Tail(kLines);
        for (int i = 0; i < kLines; ++i)
            QCOMPARE(shown[i], QStringLiteral("<x> n%1").arg(i));
        QVERIFY(session.Errors.isEmpty());
        QVERIFY(ShowsProbe(session, QStringLiteral("after the flood")));
    }

    // Memory that runs out while lines come in or while a pause ends is
    // reported in the error box, the connection is closed, and the window
    // goes on: it connects again.
    void allocationFailureReported_data() {
        QTest::addColumn<bool>("atResume");
        QTest::newRow("while receiving") << false;
        QTest::newRow("while a pause ends") << true;
    }
    void allocationFailureReported() {
        QFETCH(bool, atResume);
        TFormHarness session(kHostileSetUp);
        QVERIFY(session.Gateway.Listen());
        QVERIFY(LogIn(session));
        TPelboBnetClient& client = *session.Form->Client;
        const TPelboBnetClient::TDataEvent talk = client.OnDataTalk;
        const QByteArray lines = "1005 TALK x 0010 \"one\"\r\n1005 TALK x 0010 \"boom\"\r\n"
                                 "1005 TALK x 0010 \"three\"\r\n";
        if (atResume) {
            client.OnDataTalk = [talk](TPelboBnetClient* sender, std::string_view data,
                                       std::unique_ptr<TData> lineData) {
                if (data.find("boom") != std::string_view::npos)
                    throw std::bad_alloc();
                talk(sender, data, std::move(lineData));
            };
            session.Form->ButtonChatPause->click();
            session.Gateway.SendSegment(lines);
            QTRY_COMPARE_WITH_TIMEOUT(client.LineQueue.size(), std::size_t(3), kWaitMs);
            session.Form->ButtonChatPause->click();
        } else {
            RunOutOfMemoryAtNextStamp(client);
            session.Gateway.SendSegment(lines);
        }
        QTRY_COMPARE_WITH_TIMEOUT(session.Errors, QStringList{"Zu wenig Arbeitsspeicher"}, kWaitMs);
        QVERIFY(session.Gateway.WaitForClientClosed(kWaitMs));
        QVERIFY(!client.Active());
        QVERIFY(client.LineQueue.empty());
        QCOMPARE(session.StatusText(), QStringLiteral("Fehler"));
        QStringList expected{"*** Ausgeloggt", "*** Beendet auf Grund eines Fehlers"};
        if (atResume)
            expected.prepend("<x> one");
        QCOMPARE(session.Tail(int(expected.size())), expected);

        client.OnDataTalk = talk;
        QVERIFY(LogIn(session));
        QVERIFY(ShowsProbe(session, QStringLiteral("after the failure")));
    }

    // Attempts that never get as far as a login: the log's lines and what
    // the socket layer tells the user.
    void connectFails_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("errors");
        // clang-format off
        QTest::newRow("accepts and never sends") << "silent" << QStringList{"*** Ausgeloggt", "*** Timeout "} << QStringList();
        QTest::newRow("refused") << "refused" << QStringList{"*** Beendet auf Grund eines Fehlers", "*** Timeout "} << QStringList{"Asynchroner Socket-Fehler 10061"};
        QTest::newRow("host name does not resolve") << "unresolvable" << QStringList{"*** Ausgeloggt", "*** Timeout "} << QStringList{"Windows-Socket-Fehler: Der angegebene Host ist unbekannt. (11001), " "auf API 'ASync Lookup'"};
        // clang-format on
    }
    void connectFails() {
        QFETCH(QString, kind);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, errors);
        TFormHarness session(kHostileSetUp);
        QVERIFY(session.Gateway.Listen());
        if (kind == "silent") {
            session.ClickConnect();
            QVERIFY(session.Gateway.WaitForClient(kWaitMs));
            QVERIFY(session.Gateway.WaitForClientClosed(kWaitMs));
        } else if (kind == "refused") {
            session.ClickConnect({}, session.Gateway.RefusingPort());
        } else {
            // A blank is in no host name: Qt refuses the name itself, so the
            // look-up fails at once, well before the time-out, without
            // asking any resolver off the machine.
            const QString host = QStringLiteral("pelbo hostile.invalid");
            QVERIFY(QUrl::toAce(host).isEmpty());
            session.ClickConnect({}, 6112, host);
        }
        QTRY_COMPARE_WITH_TIMEOUT(session.LastLogLine(), expected.last(), kWaitMs);
        QCOMPARE(session.StatusText(), QStringLiteral("Timeout"));
        const QStringList lines = session.LogLines();
        QCOMPARE(lines.first(), QStringLiteral("*** Versuche zu verbinden .. "));
        QCOMPARE(lines.mid(1), expected);
        QCOMPARE(session.Errors, errors);
        QVERIFY(session.Messages.isEmpty());
        QVERIFY(!session.Form->Client->Active());

        QVERIFY(LogIn(session));
        QVERIFY(ShowsProbe(session, QStringLiteral("after the failed attempt")));
    }

    // A whole crowd enters, then leaves, each in one burst.
    void memberBurst() {
        TFormHarness session(kHostileSetUp);
        QVERIFY(session.Gateway.Listen());
        QVERIFY(LogIn(session));
        QByteArray joins;
        QByteArray leaves;
        for (int i = 0; i < 5000; ++i) {
            const QByteArray name = "member" + QByteArray::number(i);
            joins += "1002 JOIN " + name + " 0010 [W2BN]\r\n";
            leaves += "1003 LEAVE " + name + " 0010\r\n";
        }
        const int before = session.LineCount();
        TMemberListView* list = session.Form->ChannelView->ListView;
        session.Gateway.SendSegment(joins, 0);
        QTRY_COMPARE_WITH_TIMEOUT(list->RowCount(), 5000, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(session.LastLogLine(),
                                  QStringLiteral("member4999 betritt den Channel"), 30000);
        QCOMPARE(list->Caption(0), QStringLiteral("member0"));
        session.Gateway.SendSegment(leaves, 0);
        QTRY_COMPARE_WITH_TIMEOUT(list->RowCount(), 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(session.LastLogLine(),
                                  QStringLiteral("member4999 verlässt den Channel"), 30000);
        QCOMPARE(session.LineCount() - before, 10000);
        QVERIFY(ShowsProbe(session, QStringLiteral("after the crowd")));
    }
};

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
