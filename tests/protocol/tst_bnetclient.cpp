#include "BnetProtocol.h"
#include "ClientHarness.h"
#include "OutOfMemoryAtStamp.h"
#include "TPelboBnetClientTestAccess.h"

#include <QTimer>
#include <stdexcept>

using namespace std::string_literals;

using TEventMember = TPelboBnetClient::TDataEvent TPelboBnetClient::*;
Q_DECLARE_METATYPE(TEventMember)

class TestBnetClient : public QObject, private TClientTestBase {
    Q_OBJECT
private:
    // After a closed connection the next one is a fresh one: its login
    // comes at its second receive event.
    void ReconnectLogsInAtSecondEvent() {
        Recorded->Events.clear();
        Recorded->Client.Connect();
        QVERIFY(Gateway->WaitForConnections(2));
        QTRY_VERIFY(Recorded->Client.Active());
        Gateway->SendSegments({"1019 ERROR \"a\"\r\n", "1018 INFO \"b\"\r\n"});
        QTRY_COMPARE(Recorded->Events, (QStringList{"data1", "login", "data2"}));
    }

private slots:
    void init() { InitClient(); }
    void cleanup() { CleanupClient(); }

    // The default stamp clock agrees with the system's local time.
    void localTimeOfDayMatchesSystem() {
        for (int i = 0; i < 3; ++i) {
            const int ours = TPelboBnetClient::LocalTimeOfDay().msecsSinceStartOfDay();
            const int system = QTime::currentTime().msecsSinceStartOfDay();
            const int apart = std::abs(system - ours);
            QVERIFY2(std::min(apart, 86400000 - apart) < 1000, qPrintable(QString::number(apart)));
        }
    }

    void sendsPreambleOnConnect() {
        ConnectToGateway();
        QTest::qWait(50);
        QCOMPARE(Gateway->Received(), kPreamble);
        QCOMPARE(Recorded->Events, QStringList());
        QCOMPARE(Recorded->Client.ReadCount, 0);
        QVERIFY(Errors.isEmpty());
    }

    // The login is the second receive event, whatever it holds; the join of
    // the channel chosen at connect time follows it, then the data event.
    void logsInAtSecondReceiveEvent() {
        auto& client = Recorded->Client;
        ConnectToGateway();
        QVERIFY(client.TimeoutTimer->isActive());
        QCOMPARE(client.TimeoutTimer->interval(), 5000);

        Gateway->SendSegment("1019 ERROR \"Hello\"\r\n");
        QTRY_COMPARE(Recorded->Events, QStringList{"data1"});
        QVERIFY(client.TimeoutTimer->isActive());
        QCOMPARE(Gateway->Received(), kPreamble);

        Gateway->SendSegment("");     // nothing: no receive event
        Gateway->SendSegment("\r\n"); // an empty line still counts
        QTRY_COMPARE(Recorded->Events, (QStringList{"data1", "login", "data2"}));
        QVERIFY(!client.TimeoutTimer->isActive());
        QVERIFY(Gateway->WaitForReceived(kPreamble.size() + kJoin.size()));
        QCOMPARE(Gateway->Received(), kPreamble + kJoin);

        Gateway->SendSegment("1018 INFO \"x\"\r\n");
        QTRY_COMPARE(Recorded->Events, (QStringList{"data1", "login", "data2", "data3"}));
        QCOMPARE(client.LineQueue.size(), std::size_t(3));
    }

    // The login completes on the server's word: at once at its 2010 line,
    // whichever receive event brings it (a server may deliver its whole
    // login in one read), or at the second receive event or a later one
    // once a line with a code has come. A code counts only at the start of
    // its line, and the login line is "2010 NAME <name>": banners, prompts
    // (with an echoed account of digits too) and "Login failed." complete
    // nothing, and are no messages to dispatch. When the login fails, by the
    // time-out or by the server closing first, what they said is handed out
    // once, at the close. Either way the login comes once, and nothing is
    // sent after the preamble before it.
    void loginCompletesOnTheServersWord_data() {
        using L = QList<QByteArray>;
        QTest::addColumn<L>("segments");
        QTest::addColumn<bool>("serverCloses");
        QTest::addColumn<QStringList>("events");
        const QByteArray banner = "BOT or Telnet Connection from [10.1.8.5]\r\n\r\nUsername: ";
        const QString bannerWords =
            "words: BOT or Telnet Connection from [10.1.8.5]|Username: abc|Password: ";
        // clang-format off
        QTest::newRow("whole login in one receive event") << L{"2010 NAME abc\r\n1007 CHANNEL \"Chat\"\r\n1019 ERROR \"Hello\"\r\n"} << false << QStringList{"login", "data1"};
        QTest::newRow("after prompts without a line end: no login") << L{"Username: Password: 2010 NAME abc\r\n"} << false << QStringList{"data1", "logout", "words: Username: Password: 2010 NAME abc", "timeout"};
        QTest::newRow("after leading blanks") << L{"  2010 NAME abc\r\n"} << false << QStringList{"login", "data1"};
        QTest::newRow("2010 first, more after") << L{"2010 NAME abc\r\n", "1018 INFO \"a\"\r\n"} << false << QStringList{"login", "data1", "data2"};
        QTest::newRow("2010 in the fourth event, after prompts") << L{banner, "abc\r\nPassword: ", "\r\n", "2010 NAME abc\r\n1007 CHANNEL \"Chat\"\r\n"} << false << QStringList{"data1", "data2", "data3", "login", "data4"};
        QTest::newRow("no 2010: a coded line, then the second event") << L{"1019 ERROR \"a\"\r\n", "1018 INFO \"b\"\r\n", "1018 INFO \"c\"\r\n"} << false << QStringList{"data1", "login", "data2", "data3"};
        QTest::newRow("no 2010: a coded line, then no whole line") << L{"1019 ERROR \"a\"\r\n", "Username: "} << false << QStringList{"data1", "login", "data2"};
        QTest::newRow("no 2010: the coded line in the second event") << L{"Username: abc\r\n", "1019 ERROR \"a\"\r\n"} << false << QStringList{"data1", "login", "data2"};
        QTest::newRow("2010 in the second receive event: once") << L{"1019 ERROR \"a\"\r\n", "2010 NAME abc\r\n", "2010 NAME abc\r\n"} << false << QStringList{"data1", "login", "data2", "data3"};
        QTest::newRow("2010 in the first and the second: once") << L{"2010 NAME abc\r\n", "2010 NAME abc\r\n"} << false << QStringList{"login", "data1", "data2"};
        QTest::newRow("2010 line still open counts when it ends") << L{"1019 ERROR \"a\"\r\n2010 NA", "ME abc\r\n"} << false << QStringList{"data1", "login", "data2"};
        QTest::newRow("2010 inside a text is not the code") << L{"1018 INFO \"2010\"\r\n"} << false << QStringList{"data1", "logout", "timeout"};
        QTest::newRow("refused password: the words at the time-out's close") << L{banner, "abc\r\nPassword: ", "\r\nLogin failed.\r\n\r\nUsername: "} << false << QStringList{"data1", "data2", "data3", "logout", bannerWords + "|Login failed.|Username: ", "timeout"};
        QTest::newRow("echoed account 2010, refused") << L{banner, "2010\r\nPassword: ", "\r\nLogin failed.\r\n\r\nUsername: "} << false << QStringList{"data1", "data2", "data3", "logout", "words: BOT or Telnet Connection from [10.1.8.5]|Username: 2010|Password: |Login failed.|Username: ", "timeout"};
        QTest::newRow("a bare 2010 is no login line") << L{"2010\r\n", "2010 NAME\r\n"} << false << QStringList{"data1", "data2", "logout", "words: 2010|2010 NAME", "timeout"};
        QTest::newRow("banner with 2010") << L{"Willkommen! Dieser Server laeuft seit 2010 ohne Pause.\r\nUsername: "} << false << QStringList{"data1", "logout", "words: Willkommen! Dieser Server laeuft seit 2010 ohne Pause.|Username: ", "timeout"};
        QTest::newRow("banner with 1005, then a second event") << L{"Willkommen\r\n", "Besucher heute: 1005 Personen\r\nUsername: "} << false << QStringList{"data1", "data2", "logout", "words: Willkommen|Besucher heute: 1005 Personen|Username: ", "timeout"};
        QTest::newRow("digits that are no code") << L{"x2010 NAME abc\r\n", "PvPGN 1.99.7.2.1\r\n"} << false << QStringList{"data1", "data2", "logout", "words: x2010 NAME abc|PvPGN 1.99.7.2.1", "timeout"};
        QTest::newRow("server closes first: the words at the close") << L{banner, "abc\r\nPassword: \r\nLogin failed.\r\n"} << true << QStringList{"data1", "data2", "logout", bannerWords + "|Login failed.", "timeout"};
        QTest::newRow("server closes after words without a line end") << L{"Welcome\r\n", "Login failed."} << true << QStringList{"data1", "data2", "logout", "words: Welcome|Login failed.", "timeout"};
        QTest::newRow("server closes after a coded line") << L{"1019 ERROR \"a\"\r\n"} << true << QStringList{"data1", "logout", "timeout"};
        // clang-format on
    }
    void loginCompletesOnTheServersWord() {
        QFETCH(QList<QByteArray>, segments);
        QFETCH(bool, serverCloses);
        QFETCH(QStringList, events);
        auto& client = Recorded->Client;
        const bool loggedIn = events.contains("login");
        // Short enough to wait for, long enough for every segment to come.
        if (!loggedIn)
            TPelboBnetClientTestAccess::SetTimeoutMSecs(client, 700);
        const auto takeWords = [this, &client] {
            QStringList words;
            for (const TPelboBnetClient::TLoginWord& word : client.TakeLoginWords())
                words << QString::fromLatin1(Bytes(word.Text));
            if (!words.isEmpty())
                Recorded->Events << "words: " + words.join('|');
        };
        client.OnLogout = [&](QObject*) {
            Recorded->Events << "logout";
            takeWords();
        };
        client.OnTimeout = [&](QObject*) {
            Recorded->Events << "timeout";
            takeWords();
        };
        ConnectToGateway();
        for (const QByteArray& segment : segments) {
            Gateway->SendSegment(segment);
            // Whatever the owner sends before the login stays unsent.
            if (!Recorded->Events.contains("login"))
                client.SendLine("early");
            // Before the login only lines with their code at the start wait
            // to be dispatched; the server's words do not.
            for (const QByteArray& line : Recorded->QueuedLines())
                QVERIFY2(loggedIn || Bnet::HeadCode(line.toStdString()) != 0, line);
        }
        if (serverCloses)
            Gateway->CloseClient();
        QTRY_COMPARE(Recorded->Events, events);
        QVERIFY(!client.TimeoutTimer->isActive());
        if (loggedIn)
            QVERIFY(Gateway->WaitForReceivedSuffix(kJoin));
        QTest::qWait(50);
        QCOMPARE(Gateway->Received(), loggedIn ? kPreamble + kJoin : kPreamble);
        QCOMPARE(Recorded->Events, events);
        QVERIFY(client.TakeLoginWords().empty());
    }

    // The words kept aside are the last few, each of bounded length; a
    // login that completes leaves none to show at a later close.
    void keepsTheLastWordsAside() {
        auto& client = Recorded->Client;
        ConnectToGateway();
        QByteArray flood;
        for (int i = 0; i < 20; ++i)
            flood += "line " + QByteArray::number(i) + " " + QByteArray(1000, 'w') + "\r\n";
        Gateway->SendSegment(flood);
        QVERIFY(client.TakeLoginWords().empty()); // no failure yet
        Gateway->CloseClient();
        QTRY_COMPARE(Recorded->Events, (QStringList{"data1", "logout"}));
        const std::vector<TPelboBnetClient::TLoginWord> words = client.TakeLoginWords();
        QCOMPARE(words.size(), std::size_t(8));
        for (std::size_t i = 0; i < words.size(); ++i) {
            const QByteArray line = "line " + QByteArray::number(int(i) + 12) + " ";
            QCOMPARE(Bytes(words[i].Text), (line + QByteArray(1000, 'w')).left(512));
        }
        QVERIFY(client.TakeLoginWords().empty());

        Recorded->Events.clear();
        client.Connect();
        QVERIFY(Gateway->WaitForConnections(2));
        QTRY_VERIFY(client.Active());
        Gateway->SendSegments({"Username: abc\r\n", "2010 NAME abc\r\n"});
        Gateway->CloseClient();
        QTRY_COMPARE(Recorded->Events, (QStringList{"data1", "login", "data2", "logout"}));
        QVERIFY(client.TakeLoginWords().empty());
    }

    // The server's 2010 line names the session; Account stays the login's,
    // and a connection without that line goes by the account. A join asked
    // for before the login waits for it.
    void sessionNameFromTheServer() {
        auto& client = Recorded->Client;
        ConnectToGateway();
        Gateway->SendSegment("Username: abc\r\n");
        client.JoinChannel("Elsewhere");
        QCOMPARE(client.Channel, "Elsewhere"s);
        Gateway->SendSegment("2010 NAME abc#2\r\n");
        QTRY_COMPARE(Recorded->Events, (QStringList{"data1", "login", "data2"}));
        QCOMPARE(Recorded->NameAtLogin, QByteArray("abc#2"));
        QCOMPARE(client.Account, "abc"s);
        const QByteArray join = "/join Elsewhere\r\n";
        QVERIFY(Gateway->WaitForReceivedSuffix(join));
        QCOMPARE(Gateway->Received(), kPreamble + join);

        Recorded->Events.clear();
        client.Connect();
        QVERIFY(Gateway->WaitForConnections(2));
        QTRY_VERIFY(client.Active());
        QCOMPARE(client.UniqueName, "abc"s);
        Gateway->SendSegments({"1019 ERROR \"a\"\r\n", "1018 INFO \"b\"\r\n"});
        QTRY_COMPARE(Recorded->Events, (QStringList{"logout", "data1", "login", "data2"}));
        QCOMPARE(Recorded->NameAtLogin, QByteArray("abc"));
    }

    // The first login line of a connection names the session, however the
    // server's reads fall; a later one is a message like any other.
    void firstLoginLineNamesTheSession_data() {
        using L = QList<QByteArray>;
        QTest::addColumn<L>("segments");
        QTest::addColumn<QStringList>("events");
        // clang-format off
        QTest::newRow("two in one read") << L{"2010 NAME erster\r\n2010 NAME zweiter\r\n"} << QStringList{"login", "data1"};
        QTest::newRow("two in two reads") << L{"2010 NAME erster\r\n", "2010 NAME zweiter\r\n"} << QStringList{"login", "data1", "data2"};
        QTest::newRow("after a coded line, in one read") << L{"1018 INFO \"a\"\r\n2010 NAME erster\r\n2010 NAME zweiter\r\n"} << QStringList{"login", "data1"};
        // clang-format on
    }
    void firstLoginLineNamesTheSession() {
        QFETCH(QList<QByteArray>, segments);
        QFETCH(QStringList, events);
        auto& client = Recorded->Client;
        ConnectToGateway();
        Gateway->SendSegments(segments);
        QTRY_COMPARE(Recorded->Events, events);
        QCOMPARE(Recorded->NameAtLogin, QByteArray("erster"));
        QCOMPARE(Bytes(client.UniqueName), QByteArray("erster"));
        QVERIFY(Recorded->QueuedLines().contains("2010 NAME zweiter"));
    }

    // After a disconnect the next connection logs in by the same rule.
    void signUpRuleStartsAgainAfterDisconnect() {
        auto& client = Recorded->Client;
        ConnectToGateway();
        Gateway->SendSegment("2010 NAME abc\r\n");
        QTRY_COMPARE(Recorded->Events, (QStringList{"login", "data1"}));
        client.Disconnect();
        Recorded->Events.clear();
        ConnectToGateway();
        QVERIFY(Gateway->WaitForConnections(2));
        QVERIFY(client.TimeoutTimer->isActive());
        Gateway->SendSegment("2010 NAME abc\r\n");
        QTRY_COMPARE(Recorded->Events, (QStringList{"login", "data1"}));
        QVERIFY(Gateway->WaitForReceivedSuffix(kJoin));
        QCOMPARE(Gateway->Received(), kPreamble + kJoin);
    }

    void sendsLinesOnlyWhileConnected() {
        auto& client = Recorded->Client;
        client.SendLine("before");
        LogIn();
        client.SendLine("hi");
        client.SendLine("/w friend \xE4\x80");
        QVERIFY(Gateway->WaitForReceivedSuffix(QByteArray("/w friend \xE4\x80\r\n", 14)));
        QCOMPARE(Gateway->Received(), kPreamble + kJoin + QByteArray("hi\r\n", 4) +
                                          QByteArray("/w friend \xE4\x80\r\n", 14));
        client.Disconnect();
        client.SendLine("after");
        client.JoinChannel("Elsewhere");
        QCOMPARE(client.Channel, "Elsewhere"s);
        QTest::qWait(50);
        QVERIFY(!Gateway->Received().contains("after"));
        QVERIFY(Errors.isEmpty());
    }

    // Lines leave the queue oldest first, each with its receive event's
    // arrival time, to the event of its code; anything else is dropped.
    void dispatchesQueuedLinesInOrder() {
        Recorded->AssignAllMessages();
        ConnectToGateway();
        TPelboBnetClientTestAccess::SetLoggedIn(Recorded->Client);
        Recorded->ClockMSecs = 1000;
        Gateway->SendSegment("1005 TALK a 0010 \"one\"\r\n1008 ODD x\r\n12 xy\r\n\r\n");
        QTRY_COMPARE(Recorded->Client.ReadCount, 1);
        Recorded->ClockMSecs = 2000;
        Gateway->SendSegment("1004 WHISPER b 0010 \"two\"\r\n9999\r\nx2010 y\r\n");
        QTRY_COMPARE(Recorded->Client.ReadCount, 2);
        QCOMPARE(Recorded->Client.LineQueue.size(), std::size_t(7));
        QVERIFY(Recorded->Client.HasData);

        Recorded->DispatchAll();
        QVERIFY(!Recorded->Client.HasData);
        QVERIFY(Recorded->Client.LineQueue.empty());
        QCOMPARE(Recorded->Messages.size(), 3);
        QCOMPARE(Recorded->Messages[0].Code, 1005);
        QCOMPARE(Recorded->Messages[0].Data, QByteArray("TALK a 0010 \"one\""));
        QCOMPARE(Recorded->Messages[0].ArrivalMSecs, 1000);
        QCOMPARE(Recorded->Messages[1].Code, 1004);
        QCOMPARE(Recorded->Messages[1].ArrivalMSecs, 2000);
        QCOMPARE(Recorded->Messages[2].Code, 2010);
        QCOMPARE(Recorded->Messages[2].Data, QByteArray(" y"));
    }

    void dispatchTable_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("code");
        for (const int code : {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1009, 1010, 1013, 1014,
                               1015, 1018, 1019, 1023, 2010})
            QTest::addRow("%d", code) << QByteArray::number(code) + " KEY x" << code;
        for (const char* line : {"1000 X", "1008 X", "1011 X", "1024 X", "2009 X", "0 X", ""})
            QTest::addRow("dropped '%s'", line) << QByteArray(line) << 0;
    }
    void dispatchTable() {
        QFETCH(QByteArray, line);
        QFETCH(int, code);
        Recorded->AssignAllMessages();
        TPelboBnetClientTestAccess::SetLoggedIn(Recorded->Client);
        TPelboBnetClientTestAccess::Receive(Recorded->Client, (line + "\r\n").toStdString());
        Recorded->Client.ProcessLine();
        QVERIFY(!Recorded->Client.HasData);
        if (code == 0) {
            QVERIFY(Recorded->Messages.isEmpty());
            return;
        }
        QCOMPARE(Recorded->Messages.size(), 1);
        QCOMPARE(Recorded->Messages[0].Code, code);
        QCOMPARE(Recorded->Messages[0].Data, QByteArray("KEY x"));
    }

    // Each code raises the event of its own name and no other.
    void eachCodeRaisesItsOwnEvent_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<TEventMember>("event");
        // clang-format off
        QTest::newRow("OnDataUserShow") << 1001 << &TPelboBnetClient::OnDataUserShow;
        QTest::newRow("OnDataUserJoin") << 1002 << &TPelboBnetClient::OnDataUserJoin;
        QTest::newRow("OnDataUserLeave") << 1003 << &TPelboBnetClient::OnDataUserLeave;
        QTest::newRow("OnDataWhisper") << 1004 << &TPelboBnetClient::OnDataWhisper;
        QTest::newRow("OnDataTalk") << 1005 << &TPelboBnetClient::OnDataTalk;
        QTest::newRow("OnDataBroadcast") << 1006 << &TPelboBnetClient::OnDataBroadcast;
        QTest::newRow("OnDataChannelJoin") << 1007 << &TPelboBnetClient::OnDataChannelJoin;
        QTest::newRow("OnDataUserFlags") << 1009 << &TPelboBnetClient::OnDataUserFlags;
        QTest::newRow("OnDataWhisperSent") << 1010 << &TPelboBnetClient::OnDataWhisperSent;
        QTest::newRow("OnDataChannelFull") << 1013 << &TPelboBnetClient::OnDataChannelFull;
        QTest::newRow("OnDataChannelDoesNotExist") << 1014 << &TPelboBnetClient::OnDataChannelDoesNotExist;
        QTest::newRow("OnDataChannelRestricted") << 1015 << &TPelboBnetClient::OnDataChannelRestricted;
        QTest::newRow("OnDataInfo") << 1018 << &TPelboBnetClient::OnDataInfo;
        QTest::newRow("OnDataError") << 1019 << &TPelboBnetClient::OnDataError;
        QTest::newRow("OnDataEmote") << 1023 << &TPelboBnetClient::OnDataEmote;
        QTest::newRow("OnDataSignUp") << 2010 << &TPelboBnetClient::OnDataSignUp;
        // clang-format on
    }
    void eachCodeRaisesItsOwnEvent() {
        QFETCH(int, code);
        QFETCH(TEventMember, event);
        auto& client = Recorded->Client;
        QList<int> others;
        for (const TPelboBnetMessage& message : kPelboBnetMessages)
            client.*message.Event =
                [&others, code = message.Code](TPelboBnetClient*, std::string_view,
                                               std::unique_ptr<TData>) { others << code; };
        QByteArray data;
        client.*event = [&data](TPelboBnetClient*, std::string_view text,
                                std::unique_ptr<TData> lineData) {
            QVERIFY(lineData);
            data = Bytes(text);
        };
        TPelboBnetClientTestAccess::SetLoggedIn(client);
        TPelboBnetClientTestAccess::Receive(client, std::to_string(code) + " KEY x\r\n");
        client.ProcessLine();
        QCOMPARE(data, QByteArray("KEY x"));
        QVERIFY(others.isEmpty());
    }

    // An owner that goes away drops every handler at once: the close of the
    // connection and the queued lines raise nothing into it after that.
    void clearEventsDropsEveryHandler() {
        auto& client = Recorded->Client;
        Recorded->AssignAllMessages();
        LogIn();
        Recorded->Events.clear();
        client.ClearEvents();
        for (const TPelboBnetMessage& message : kPelboBnetMessages)
            QVERIFY2(!(client.*message.Event), qPrintable(QString::number(message.Code)));
        QVERIFY(!client.OnLogin && !client.OnLogout && !client.OnData && !client.OnError &&
                !client.OnTimeout);
        Gateway->SendSegment("1005 TALK a 0010 \"x\"\r\n2010 NAME abc\r\n");
        QTRY_COMPARE(client.ReadCount, 3);
        while (client.HasData)
            client.ProcessLine();
        client.Disconnect();
        QVERIFY(!client.Active());
        QVERIFY(Recorded->Events.isEmpty());
        QVERIFY(Recorded->Messages.isEmpty());
    }

    // A line without a handler leaves the queue without an event.
    void dropsLinesWithoutHandler() {
        auto& client = Recorded->Client;
        int talks = 0;
        client.OnDataTalk = [&](TPelboBnetClient*, std::string_view, std::unique_ptr<TData>) {
            ++talks;
        };
        TPelboBnetClientTestAccess::Receive(client,
                                            "1018 INFO \"a\"\r\n1005 TALK x 0010 \"b\"\r\n");
        client.ProcessLine();
        QVERIFY(client.HasData);
        QCOMPARE(talks, 0);
        client.ProcessLine();
        QCOMPARE(talks, 1);
        QVERIFY(!client.HasData);
        client.ProcessLine(); // on an empty queue: nothing
        QVERIFY(!client.HasData);
    }

    // TCP may cut a line anywhere; every receive event still counts once.
    void joinsSplitLines_data() {
        QTest::addColumn<QList<QByteArray>>("segments");
        QTest::addColumn<QList<QByteArray>>("lines");
        using L = QList<QByteArray>;
        // clang-format off
        QTest::newRow("three lines in one") << L{"a\r\nb\r\nc\r\n"} << L{"a", "b", "c"};
        QTest::newRow("empty line between") << L{"a\r\n\r\nb\r\n"} << L{"a", "", "b"};
        QTest::newRow("line cut in the middle") << L{"1005 TA", "LK a 0010 \"x\"\r\n"} << L{"1005 TALK a 0010 \"x\""};
        QTest::newRow("cut between CR and LF") << L{"1018 INFO \"a\"\r", "\n1019 ERROR \"b\"\r\n"} << L{"1018 INFO \"a\"", "1019 ERROR \"b\""};
        QTest::newRow("cut before CR LF") << L{"abc", "\r\nd\r\n"} << L{"abc", "d"};
        QTest::newRow("over three events") << L{"ab", "cd", "ef\r\n"} << L{"abcdef"};
        QTest::newRow("lone CR and LF are characters") << L{"a\rb\nc\r\n", "d\r", "x\r\n"} << L{"a\rb\nc", "d\rx"};
        QTest::newRow("every byte kept") << L{QByteArray("1005 \0\x80\xFF", 8), QByteArray("\x9D\r\n", 3)} << L{QByteArray("1005 \0\x80\xFF\x9D", 9)};
        QTest::newRow("tail waits") << L{"a\r\nb"} << L{"a"};
        // clang-format on
    }
    void joinsSplitLines() {
        QFETCH(QList<QByteArray>, segments);
        QFETCH(QList<QByteArray>, lines);
        ConnectToGateway();
        TPelboBnetClientTestAccess::SetLoggedIn(Recorded->Client);
        Gateway->SendSegments(segments);
        QTRY_COMPARE(Recorded->Client.ReadCount, int(segments.size()));
        QCOMPARE(Recorded->QueuedLines(), lines);
        QCOMPARE(Recorded->Client.HasData, true);
    }

    // A receive event counts even when it brings nothing: after a line with
    // a code, the second one completes the login all the same.
    void emptyReceiveEventsCount() {
        auto& client = Recorded->Client;
        TPelboBnetClientTestAccess::Receive(client, "1019 ERROR \"Hello\"\r\n");
        TPelboBnetClientTestAccess::Receive(client, "");
        QCOMPARE(Recorded->Events, (QStringList{"data1", "login", "data2"}));
        QCOMPARE(client.ReadCount, 2);
        QCOMPARE(Recorded->QueuedLines(), QList<QByteArray>{"1019 ERROR \"Hello\""});
    }

    // A failed read ends its receive event: it is not counted and raises no
    // data event, so the next connection still logs in at its second one.
    void failedReadEndsReceiveEvent() {
        auto& client = Recorded->Client;
        ConnectToGateway();
        TPelboBnetClientTestAccess::FailNextReceive(client);
        Gateway->SendSegment("1018 INFO \"a\"\r\n");
        QTRY_COMPARE(Recorded->Events, (QStringList{"error", "logout"}));
        QCOMPARE(client.ReadCount, 0);
        QVERIFY(!client.Active());
        QVERIFY(client.LineQueue.empty());
        QCOMPARE(Errors.size(), 1);
        QVERIFY2(Errors[0].startsWith("Windows-Socket-Fehler: ") &&
                     Errors[0].endsWith("auf API 'recv'"),
                 qPrintable(Errors[0]));
        QVERIFY(Gateway->WaitForClientClosed());

        ReconnectLogsInAtSecondEvent();
    }

    // Memory that runs out while lines are queued or dispatched ends the
    // connection, not the program: the queue is freed first, then the
    // error is raised and the user told. The client stays usable.
    void allocationFailureClosesConnection_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("handled");
        // clang-format off
        QTest::newRow("while queueing") << "queue" << QStringList{"logout", "error"} << QStringList{};
        QTest::newRow("while queueing, lines held") << "held" << QStringList{"data1", "logout", "error"} << QStringList{};
        QTest::newRow("in a message handler") << "handler" << QStringList{"data1", "logout", "error"} << QStringList{"INFO \"1\"", "INFO \"2\""};
        // clang-format on
    }
    void allocationFailureClosesConnection() {
        QFETCH(QString, where);
        QFETCH(QStringList, events);
        QFETCH(QStringList, handled);
        auto& client = Recorded->Client;
        QStringList seen;
        client.OnDataInfo = [&](TPelboBnetClient*, std::string_view data, std::unique_ptr<TData>) {
            seen << QString::fromLatin1(Bytes(data));
            if (where == "handler" && data == "INFO \"2\"")
                throw std::bad_alloc();
        };
        client.OnData = [&](QObject*) {
            Recorded->Events << QStringLiteral("data%1").arg(client.ReadCount);
            while (client.HasData && where != "held")
                client.ProcessLine();
        };
        ConnectToGateway();
        if (where == "held") {
            Gateway->SendSegment("1018 INFO \"0\"\r\n");
            QTRY_COMPARE(client.LineQueue.size(), std::size_t(1));
        }
        if (where != "handler")
            RunOutOfMemoryAtNextStamp(client);
        Gateway->SendSegment("1018 INFO \"1\"\r\n1018 INFO \"2\"\r\n1018 INFO \"3\"\r\n");
        QTRY_COMPARE(Errors, QStringList{"Zu wenig Arbeitsspeicher"});
        QCOMPARE(Recorded->Events, events);
        QCOMPARE(seen, handled);
        QVERIFY(!client.Active());
        QVERIFY(!client.HasData);
        QVERIFY(client.LineQueue.empty());
        QCOMPARE(client.ReadCount, 0);
        QVERIFY(Gateway->WaitForClientClosed());

        ReconnectLogsInAtSecondEvent();
        QCOMPARE(Errors.size(), 1);
    }

    // Past the bound of held lines the client stops reading; TCP keeps the
    // rest. Once the queue has been dispatched it reads on, and nothing is
    // lost or out of order.
    void holdsReadingPastBound() {
        auto& client = Recorded->Client;
        client.MaxHeldBytes = 64 * 1024;
        ConnectToGateway();
        constexpr int kLines = 40000;
        QByteArray flood;
        for (int i = 0; i < kLines; ++i)
            flood += "1018 INFO \"line " + QByteArray::number(i) + "\"\r\n";
        Gateway->SendSegment(flood, 200);
        QTRY_VERIFY(client.ReadingHeld());
        const std::size_t held = client.LineQueue.size();
        QTest::qWait(100);
        QCOMPARE(client.LineQueue.size(), held); // nothing more was taken
        QVERIFY(held < std::size_t(kLines) / 2);

        QList<QByteArray> lines;
        client.OnDataInfo = [&](TPelboBnetClient*, std::string_view data, std::unique_ptr<TData>) {
            lines << Bytes(data);
        };
        client.OnData = [&](QObject*) {
            while (client.HasData)
                client.ProcessLine();
        };
        Recorded->DispatchAll();
        QVERIFY(!client.ReadingHeld());
        QTRY_COMPARE(lines.size(), kLines);
        for (int i = 0; i < kLines; ++i)
            QCOMPARE(lines[i], "INFO \"line " + QByteArray::number(i) + "\"");
        QVERIFY(Errors.isEmpty());
    }

    // A close or a reset by the server ends the connection also while
    // reading is held: the logout follows at once, and neither is an error.
    // The lines read before it stay queued for the owner, who dispatches
    // them later. The same as when nothing is held.
    void noticesCloseWhileReadingHeld_data() {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("reset");
        QTest::newRow("held, orderly close") << true << false;
        QTest::newRow("held, reset") << true << true;
        QTest::newRow("not held, orderly close") << false << false;
        QTest::newRow("not held, reset") << false << true;
    }
    void noticesCloseWhileReadingHeld() {
        QFETCH(bool, held);
        QFETCH(bool, reset);
#if !defined(__linux__)
        if (held)
            QSKIP("the watch on a held socket is built on Linux's epoll; elsewhere the close "
                  "shows once reading resumes");
#endif
        auto& client = Recorded->Client;
        LogIn();
        Recorded->DispatchAll();
        if (held) {
            // Read pieces of the least size: the socket's own buffer is full
            // after a few lines, and the rest waits in the system's.
            client.MaxHeldBytes = 16 * 1024;
            client.LoopBudgetNanos = 1;
            client.SetReadPiece(4096);
        }
        // Small enough for the system's buffers to take it all, so that the
        // close comes right behind it.
        constexpr int kLines = 4000;
        QByteArray flood;
        for (int i = 0; i < kLines; ++i)
            flood += "1018 INFO \"line " + QByteArray::number(i) + "\"\r\n";
        Gateway->SendSegment(flood, 100);
        if (held) {
            QTRY_VERIFY(client.ReadingHeld());
            QVERIFY(client.LineQueue.size() < std::size_t(kLines));
        } else {
            QTRY_COMPARE(client.LineQueue.size(), std::size_t(kLines));
        }
        QVERIFY(client.Active());
        Recorded->Events.clear();
        const QList<QByteArray> queued = Recorded->QueuedLines();

        if (reset)
            Gateway->ResetClient();
        else
            Gateway->CloseClient();
        QTRY_COMPARE(Recorded->Events, QStringList{"logout"});
        QVERIFY(!client.Active());
        QVERIFY(!client.ReadingHeld());
        QVERIFY(client.HasData);
        QCOMPARE(Recorded->QueuedLines(), queued);
        QCOMPARE(client.ReadCount, 0);
        QVERIFY(Errors.isEmpty());
        // Nothing of it comes later.
        QTest::qWait(100);
        QCOMPARE(Recorded->Events, QStringList{"logout"});
        Recorded->DispatchAll();
        QVERIFY(client.LineQueue.empty());
        client.MaxHeldBytes = TPelboBnetClient().MaxHeldBytes;
        ReconnectLogsInAtSecondEvent();
    }

    // A large queue held when the connection ends stays whole, and gives its
    // memory back once the owner has dispatched it, as it does while
    // connected.
    void heldQueueGivesItsMemoryBackAfterTheClose() {
        auto& client = Recorded->Client;
        LogIn();
        Recorded->DispatchAll();
        constexpr int kLines = 80000; // past the few MiB after which memory goes back
        std::string flood;
        for (int i = 0; i < kLines; ++i)
            flood += "1018 INFO \"held line " + std::to_string(i) + " of the flood\"\r\n";
        TPelboBnetClientTestAccess::Receive(client, flood);
        QVERIFY(client.LineQueue.HeldBytes() > std::size_t(5) * 1024 * 1024);
        client.Disconnect();
        QVERIFY(!client.Active());
        QVERIFY(client.HasData);
        QCOMPARE(client.LineQueue.size(), std::size_t(kLines));
        QCOMPARE(Bytes(client.LineQueue[kLines - 1].Text),
                 QByteArray("1018 INFO \"held line 79999 of the flood\""));
        Recorded->DispatchAll();
        QVERIFY(client.LineQueue.empty());
        QVERIFY(client.LineQueue.BlockCount() <= 1);
        QVERIFY(client.LineQueue.SpareBlockCount() <= 2);
    }

    // What a closed connection left half sent does not reach the next one;
    // its whole lines stay queued.
    void dropsTailOnDisconnect() {
        ConnectToGateway();
        Gateway->SendSegment("1018 INFO \"a\"\r\n1019 ERROR \"cut");
        QTRY_COMPARE(Recorded->Client.ReadCount, 1);
        Gateway->CloseClient();
        QTRY_COMPARE(Recorded->Events, (QStringList{"data1", "logout"}));
        QVERIFY(!Recorded->Client.Active());
        QCOMPARE(Recorded->QueuedLines(), QList<QByteArray>{"1018 INFO \"a\""});
        QVERIFY(Errors.isEmpty()); // a remote close is no error
        Recorded->DispatchAll();

        Recorded->Client.Connect();
        QVERIFY(Gateway->WaitForConnections(2));
        QTRY_VERIFY(Recorded->Client.Active());
        Gateway->SendSegment("1018 INFO \"b\"\r\n");
        QTRY_COMPARE(Recorded->Client.ReadCount, 1);
        QCOMPARE(Recorded->QueuedLines(), QList<QByteArray>{"1018 INFO \"b\""});
    }

    // Connect on an established connection closes it first, within the call.
    void reconnectClosesFirst() {
        auto& client = Recorded->Client;
        LogIn();
        Recorded->DispatchAll();
        Recorded->Events.clear();
        client.OnLogout = [&](QObject*) {
            Recorded->Events << "logout";
            QCOMPARE(client.ReadCount, 0);
        };
        client.Connect();
        QCOMPARE(Recorded->Events, QStringList{"logout"});
        QVERIFY(!client.HasData);
        QCOMPARE(client.ReadCount, 0);
        QVERIFY(!client.Active());
        QVERIFY(Gateway->WaitForConnections(2));
        QVERIFY(Gateway->WaitForReceived(kPreamble.size()));
        QCOMPARE(Gateway->Received(), kPreamble);
        QCOMPARE(Gateway->Received(0), kPreamble + kJoin);
        QVERIFY(Gateway->WaitForReceived(0));
        Gateway->SendSegments({"1019 ERROR \"a\"\r\n", "1018 INFO \"b\"\r\n"});
        QTRY_COMPARE(Recorded->Events, (QStringList{"logout", "data1", "login", "data2"}));
        QCOMPARE(Recorded->Events.count("logout"), 1);
    }

    // Disconnect closes at once, with one logout before it returns; on a
    // closed client it does nothing.
    void disconnectRaisesLogoutOnce() {
        auto& client = Recorded->Client;
        LogIn();
        Recorded->Events.clear();
        client.Disconnect();
        QCOMPARE(Recorded->Events, QStringList{"logout"});
        QVERIFY(!client.Active());
        QVERIFY(Gateway->WaitForClientClosed());
        client.Disconnect();
        QTest::qWait(50);
        QCOMPARE(Recorded->Events, QStringList{"logout"});
        QVERIFY(Errors.isEmpty());
    }

    // A line sent just before Disconnect still reaches the server.
    void disconnectAfterSendKeepsLine() {
        LogIn();
        Recorded->Client.SendLine("bye");
        Recorded->Client.Disconnect();
        QVERIFY(Gateway->WaitForReceivedSuffix(QByteArray("bye\r\n", 5)));
    }

    // The gateway dropping the connection is a logout, not an error.
    void serverAbortIsLogout() {
        LogIn();
        Recorded->Events.clear();
        Gateway->AbortClient();
        QTRY_COMPARE(Recorded->Events, QStringList{"logout"});
        QVERIFY(!Recorded->Client.Active());
        QVERIFY(Errors.isEmpty());
    }

    // The owner destroying the client hears nothing more from it.
    void destroyingClosesQuietly() {
        LogIn();
        bool loggedOut = false;
        Recorded->Client.OnLogout = [&](QObject*) { loggedOut = true; };
        Recorded.reset();
        QVERIFY(Gateway->WaitForClientClosed());
        QVERIFY(!loggedOut);
    }

    // An attempt still under way is abandoned quietly.
    void disconnectAbandonsAttempt() {
        auto& client = Recorded->Client;
        client.Connect();
        client.Disconnect();
        QTest::qWait(100);
        QVERIFY(!client.Active());
        QCOMPARE(Recorded->Events, QStringList());
        QVERIFY(Errors.isEmpty());
        // Connect twice in a row: the second attempt replaces the first.
        client.Connect();
        client.Connect();
        QTRY_VERIFY(client.Active());
        QTest::qWait(50);
        QVERIFY(Gateway->WaitForReceived(kPreamble.size()));
        QCOMPARE(Gateway->Received(), kPreamble);
    }

    void serverChangeRefusedWhileActive() {
        auto& client = Recorded->Client;
        const quint16 port = Gateway->Port();
        QVERIFY(client.SetServer("somewhere.example", 4000)); // not active: taken
        QCOMPARE(client.Host(), "somewhere.example"s);
        QVERIFY(client.SetServer("127.0.0.1", port));
        ConnectToGateway();
        QVERIFY(client.SetServer("127.0.0.1", port)); // the same: accepted
        QVERIFY(Errors.isEmpty());
        QVERIFY(!client.SetServer("other.example", port));
        QVERIFY(!client.SetServer("127.0.0.1", port + 1));
        const QString refusal =
            QStringLiteral("Der Wert kann nicht geändert werden, während der Socket aktiv ist");
        QCOMPARE(Errors, (QStringList{refusal, refusal}));
        QCOMPARE(client.Host(), "127.0.0.1"s);
        QCOMPARE(client.Port(), int(port));
        QVERIFY(client.Active());
    }

    // Letter case does not make a different host.
    void serverHostCaseIgnoredWhileActive() {
        Recorded->Client.SetServer("LocalHost", Gateway->Port());
        ConnectToGateway();
        QVERIFY(Recorded->Client.SetServer("localhost", Gateway->Port()));
        QVERIFY(Errors.isEmpty());
        QCOMPARE(Recorded->Client.Host(), "LocalHost"s); // without effect
    }

    // A failed look-up closes like a disconnect and tells the user, with
    // no error event.
    void failedLookup() {
        auto& client = Recorded->Client;
        client.SetServer("", 6112);
        client.Connect();
        QTRY_COMPARE(Recorded->Events, QStringList{"logout"});
        QCOMPARE(Errors.size(), 1);
        QVERIFY2(Errors[0].startsWith("Windows-Socket-Fehler: ") &&
                     Errors[0].endsWith(" (11001), auf API 'ASync Lookup'"),
                 qPrintable(Errors[0]));
        QVERIFY(client.TimeoutTimer->isActive());
    }

    // A throwing handler loses its own line only, never the client's state,
    // and the exception does not reach the event loop.
    void throwingHandlers() {
        auto& client = Recorded->Client;
        QStringList handled;
        client.OnDataTalk = [&](TPelboBnetClient*, std::string_view data, std::unique_ptr<TData>) {
            handled << QString::fromLatin1(Bytes(data));
            throw std::runtime_error("kaputt");
        };
        client.OnData = [&](QObject*) {
            Recorded->Events << "data";
            while (client.HasData)
                client.ProcessLine();
        };
        client.OnLogin = [&](QObject*) { throw std::runtime_error("login kaputt"); };
        ConnectToGateway();
        Gateway->SendSegment("1005 TALK a 0010 \"1\"\r\n1005 TALK a 0010 \"2\"\r\n");
        QTRY_COMPARE(Errors, QStringList{"kaputt"});
        QCOMPARE(handled, QStringList{"TALK a 0010 \"1\""});
        QCOMPARE(client.LineQueue.size(), std::size_t(1));

        // The login handler fails: the join still goes out, the data event
        // still runs, and its own failure is shown as well.
        Gateway->SendSegment("1005 TALK a 0010 \"3\"\r\n");
        QTRY_COMPARE(Errors, (QStringList{"kaputt", "kaputt", "login kaputt"}));
        QVERIFY(Gateway->WaitForReceivedSuffix(kJoin));
        QCOMPARE(handled, (QStringList{"TALK a 0010 \"1\"", "TALK a 0010 \"2\""}));
        QCOMPARE(Recorded->QueuedLines(), QList<QByteArray>{"1005 TALK a 0010 \"3\""});
        QVERIFY(client.Active());
    }

    // The read pieces follow their cost: a full piece that took too long
    // makes the next one fit the loop's budget at once, a cheap one lets the
    // next grow halfway towards what fits, and a piece read short of its
    // size says nothing about a full one. Always between 4 KiB and 1.5 MiB.
    void readPiecesFollowTheirCost_data() {
        QTest::addColumn<qint64>("piece");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<qint64>("betweenMicros");
        QTest::addColumn<QString>("change");
        // clang-format off
        QTest::newRow("too costly: shrinks to fit") << qint64(1 << 20) << qint64(1 << 20) << qint64(20000) << qint64(2000) << "fits";
        QTest::newRow("a busy loop leaves less") << qint64(1 << 20) << qint64(1 << 20) << qint64(8000) << qint64(6000) << "fits";
        QTest::newRow("cheap: grows halfway") << qint64(100000) << qint64(100000) << qint64(1000) << qint64(2000) << "halfway";
        QTest::newRow("read short: unchanged") << qint64(100000) << qint64(40000) << qint64(50000) << qint64(2000) << "same";
        QTest::newRow("nothing read: unchanged") << qint64(100000) << qint64(0) << qint64(0) << qint64(0) << "same";
        QTest::newRow("very cheap: at most 1.5 MiB") << qint64(1536 * 1024) << qint64(1536 * 1024) << qint64(10) << qint64(0) << "largest";
        QTest::newRow("very costly: at least 4 KiB") << qint64(8192) << qint64(8192) << qint64(1000000) << qint64(0) << "smallest";
        // clang-format on
    }
    void readPiecesFollowTheirCost() {
        QFETCH(qint64, piece);
        QFETCH(qint64, bytes);
        QFETCH(qint64, micros);
        QFETCH(qint64, betweenMicros);
        QFETCH(QString, change);
        TPelboBnetClient client;
        client.SetReadPiece(piece);
        TPelboBnetClientTestAccess::ReadPieceCost(client, std::size_t(bytes), micros * 1000,
                                                  betweenMicros * 1000);
        const qint64 next = client.ReadPiece();
        const double nanosPerByte = bytes > 0 ? double(micros) * 1000 / double(bytes) : 0;
        // What the next full piece costs by this one, with the rest of the loop.
        const double iteration = double(next) * nanosPerByte + double(betweenMicros) * 1000;
        if (change == "fits") {
            QVERIFY(next < piece);
            QVERIFY2(iteration <= double(client.LoopBudgetNanos),
                     qPrintable(QString::number(next)));
        } else if (change == "halfway") {
            const double fits =
                (double(client.LoopBudgetNanos) - double(betweenMicros) * 1000) / nanosPerByte;
            QVERIFY(next > piece);
            QVERIFY2(double(next) <= (double(piece) + fits) / 2 + 1,
                     qPrintable(QString::number(next)));
        } else if (change == "same") {
            QCOMPARE(next, piece);
        } else if (change == "largest") {
            QCOMPARE(next, qint64(1536 * 1024));
        } else {
            QCOMPARE(next, qint64(4096));
        }
    }

    // A handler that runs a round of its own (a nested event loop) still
    // reads its own line while the later lines are dispatched and a new
    // receive event brings more lines than a block of the queue holds.
    void nestedRoundKeepsOuterLine() {
        auto& client = Recorded->Client;
        const std::string outer = "TALK a 0010 \"outer\"";
        QByteArray flood;
        for (int i = 0; i < 8000; ++i)
            flood += "1018 INFO \"nested line " + QByteArray::number(i) + "\"\r\n";
        int nested = 0;
        QList<QByteArray> seen;
        client.OnDataInfo = [&](TPelboBnetClient*, std::string_view, std::unique_ptr<TData>) {
            ++nested;
        };
        client.OnDataTalk = [&](TPelboBnetClient*, std::string_view data, std::unique_ptr<TData>) {
            seen << Bytes(data);
            if (seen.size() > 1)
                return;
            Recorded->DispatchAll();
            for (int round = 0; round < 3; ++round) {
                TPelboBnetClientTestAccess::Receive(
                    client, std::string_view(flood.constData(), std::size_t(flood.size())));
                Recorded->DispatchAll();
            }
            seen << Bytes(data);
        };
        TPelboBnetClientTestAccess::Receive(client, "1005 " + outer + "\r\n1018 INFO \"x\"\r\n" +
                                                        "1005 TALK b 0010 \"next\"\r\n");
        Recorded->DispatchAll();
        QCOMPARE(nested, 1 + 3 * 8000);
        QCOMPARE(seen, (QList<QByteArray>{Bytes(outer), "TALK b 0010 \"next\"", Bytes(outer)}));
        QVERIFY(client.LineQueue.empty());
        QVERIFY(!client.HasData);
    }

    // Arrival times live in blocks that are reused: while thousands are held
    // (a paused flood), freed in any order and made again, each keeps its
    // own value, also after a queue larger than the blocks kept has been
    // freed completely.
    void arrivalTimesKeepTheirValuesWhileTheirBlocksAreReused_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("fewer than the blocks kept") << 1000;
        QTest::newRow("more than the blocks kept") << 70000;
    }
    void arrivalTimesKeepTheirValuesWhileTheirBlocksAreReused() {
        QFETCH(int, count);
        const auto make = [](int i) {
            auto data = std::make_unique<TData>();
            data->ArrivalTime = TData::FromMSecsOfDay(i);
            return data;
        };
        const auto check = [](const std::vector<std::unique_ptr<TData>>& held, int offset) {
            for (std::size_t i = 0; i < held.size(); ++i) {
                if (!held[i] || held[i]->MSecsOfDay() != int(i) + offset)
                    return false;
            }
            return true;
        };
        for (int round = 0; round < 2; ++round) {
            std::vector<std::unique_ptr<TData>> held;
            for (int i = 0; i < count; ++i)
                held.push_back(make(i));
            // Every second one freed and made anew: the freed blocks come back.
            for (int i = 0; i < count; i += 2)
                held[std::size_t(i)].reset();
            for (int i = 0; i < count; i += 2)
                held[std::size_t(i)] = make(i);
            QVERIFY(check(held, 0));
            std::vector<std::unique_ptr<TData>> more;
            for (int i = 0; i < count; ++i)
                more.push_back(make(i + 1));
            QVERIFY(check(held, 0));
            QVERIFY(check(more, 1));
            // Freed from the back and the front alternately.
            for (std::size_t front = 0, back = held.size(); front < back;) {
                held[--back].reset();
                if (front < back)
                    held[front++].reset();
            }
            QVERIFY(check(more, 1));
        }
    }
};

QTEST_GUILESS_MAIN(TestBnetClient)
#include "tst_bnetclient.moc"
