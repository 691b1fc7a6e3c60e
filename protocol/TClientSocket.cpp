#include "TClientSocket.h"

#include <QTcpSocket>

// Placeholder bodies: replaced by the real socket layer.
TClientSocket::TClientSocket(QObject* owner) : QObject(owner), FSocket(new QTcpSocket(this)) {}
TClientSocket::~TClientSocket() = default;
bool TClientSocket::SetHost(const QString& host) { FHost = host; return true; }
bool TClientSocket::SetPort(int port) { FPort = port; return true; }
void TClientSocket::SetActive(bool) {}
std::string TClientSocket::ReceiveText() { return {}; }
void TClientSocket::SendText(std::string_view) {}
void TClientSocket::StartAttempt() {}
void TClientSocket::HandleConnected() {}
void TClientSocket::HandleDisconnected() {}
void TClientSocket::HandleReadyRead() {}
void TClientSocket::HandleSocketError() {}
