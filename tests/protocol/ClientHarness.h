#pragma once

// A chat client wired the way the window wires it, against the loopback
// gateway, shared by the client's test executables.

#include "ApplicationError.h"
#include "TGatewayFixture.h"
#include "TPelboBnetClient.h"

#include <QTest>
#include <memory>

inline QByteArray Bytes(std::string_view s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

inline const QByteArray kPreamble("\x03\x04"
                                  "abc\r\nxyz\r\n",
                                  12);
inline const QByteArray kJoin("/join Public Chat\r\n", 19);

// A client wired the way the window wires it, recording every event in
// order as a readable word.
struct TRecordedClient {
    TPelboBnetClient Client;
    QStringList Events;
    QList<QObject*> TimeoutSenders;
    // Dispatched messages: code, data, arrival in ms of the day.
    struct TMessage {
        int Code;
        QByteArray Data;
        int ArrivalMSecs;
    };
    QList<TMessage> Messages;
    // The session's name as the last login reported it.
    QByteArray NameAtLogin;
    int ClockMSecs = 12 * 3600000;

    explicit TRecordedClient(quint16 port) {
        Client.Clock = [this] { return QTime::fromMSecsSinceStartOfDay(ClockMSecs); };
        Client.OnLogin = [this](QObject*) {
            Events << "login";
            NameAtLogin = Bytes(Client.UniqueName);
        };
        Client.OnLogout = [this](QObject*) { Events << "logout"; };
        Client.OnData = [this](QObject*) {
            Events << QStringLiteral("data%1").arg(Client.ReadCount);
        };
        Client.OnError = [this](QObject*) { Events << "error"; };
        Client.OnTimeout = [this](QObject* sender) {
            Events << "timeout";
            TimeoutSenders << sender;
        };
        // On loopback the gateway has every byte the moment the system has
        // sent it: where the system cannot tell, nothing more is assumed.
        Client.Unacknowledged = [this] {
            return std::optional<std::size_t>(Client.UnacknowledgedBytes().value_or(0));
        };
        Client.SetServer(TGatewayFixture::Host().toStdString(), port);
        Client.SetLogin("abc", "xyz");
    }

    void AssignAllMessages() {
        for (const TPelboBnetMessage& message : kPelboBnetMessages) {
            Client.*message.Event = [this, code = message.Code](TPelboBnetClient* sender,
                                                                std::string_view data,
                                                                std::unique_ptr<TData> lineData) {
                QCOMPARE(sender, &Client);
                QVERIFY(lineData);
                Messages.push_back({code, Bytes(data), lineData->MSecsOfDay()});
            };
        }
    }

    void DispatchAll() {
        while (Client.HasData)
            Client.ProcessLine();
    }

    QList<QByteArray> QueuedLines() const {
        QList<QByteArray> lines;
        for (const auto& [line, data] : Client.LineQueue)
            lines << Bytes(line);
        return lines;
    }
};

// The gateway, the recorded client and the error box texts of one test.
class TClientTestBase {
protected:
    QStringList Errors;
    std::unique_ptr<TGatewayFixture> Gateway;
    std::unique_ptr<TRecordedClient> Recorded;

    // Connects, and waits until the gateway holds the preamble.
    void ConnectToGateway() {
        Recorded->Client.JoinChannel("Public Chat");
        Recorded->Client.Connect();
        QVERIFY(Gateway->WaitForClient());
        QVERIFY(Gateway->WaitForReceived(kPreamble.size()));
        QTRY_VERIFY(Recorded->Client.Active());
    }
    void LogIn() {
        // No 2010 line: the login completes at the second receive event.
        ConnectToGateway();
        Gateway->SendSegment("1019 ERROR \"Hello\"\r\n");
        Gateway->SendSegment("1018 INFO \"Welcome\"\r\n");
        QTRY_COMPARE(Recorded->Client.ReadCount, 2);
        QVERIFY(Gateway->WaitForReceivedSuffix(kJoin));
    }

    void InitClient() {
        Errors.clear();
        ApplicationError::SetHandler([this](const QString& text) { Errors << text; });
        Gateway = std::make_unique<TGatewayFixture>();
        QVERIFY(Gateway->Listen());
        Recorded = std::make_unique<TRecordedClient>(Gateway->Port());
    }
    void CleanupClient() {
        Recorded.reset();
        Gateway.reset();
        ApplicationError::SetHandler(nullptr);
    }
};
