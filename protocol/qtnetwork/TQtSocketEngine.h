/*
 * Passes the TSocketEngine calls through to one QTcpSocket and turns that socket's signals into
 * the engine's notifications.
 */
#pragma once

#include "TSocketEngine.h"

class QTcpSocket;

// The connection over Qt Network's QTcpSocket.
class TQtSocketEngine : public TSocketEngine {
public:
    explicit TQtSocketEngine(QObject* parent);

    void ConnectToHost(const QString& host, quint16 port) override;
    void Abort() override;
    void Flush() override;
    qint64 BytesAvailable() const override;
    qint64 BytesToWrite() const override;
    qint64 Read(char* data, qint64 size) override;
    qint64 Write(const char* data, qint64 size) override;
    void SetReadBufferSize(qint64 bytes) override;
    qintptr SocketDescriptor() const override;
    void SetLowDelay(bool on) override;
    TSocketError Error() const override;

private:
    // Created in the constructor as a child of the engine, so Qt deletes it with the engine.
    QTcpSocket* FSocket;
};
