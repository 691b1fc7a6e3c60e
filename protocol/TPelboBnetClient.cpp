#include "TPelboBnetClient.h"

#include <QTimer>

// Placeholder bodies: replaced by the real client.
TPelboBnetClient::TPelboBnetClient(QObject* owner) : TClientSocket(owner), TimeoutTimer(new QTimer(this)) {}
TPelboBnetClient::~TPelboBnetClient() = default;
bool TPelboBnetClient::SetServer(const std::string& host, int port) {
    return SetHost(QString::fromStdString(host)) && SetPort(port);
}
void TPelboBnetClient::SetLogin(const std::string& account, const std::string& password) {
    Account = account;
    Password = password;
}
void TPelboBnetClient::Connect() {}
void TPelboBnetClient::Disconnect() {}
void TPelboBnetClient::JoinChannel(const std::string& channel) { Channel = channel; }
void TPelboBnetClient::SendLine(const std::string&) {}
void TPelboBnetClient::ProcessLine() {}
void TPelboBnetClient::DoLookup() {}
void TPelboBnetClient::DoConnect() {}
void TPelboBnetClient::DoRead() {}
void TPelboBnetClient::DoDisconnect() {}
void TPelboBnetClient::DoError(TErrorEvent, int&) {}
void TPelboBnetClient::DoTimeout() {}
void TPelboBnetClient::SplitLines(std::string_view) {}
