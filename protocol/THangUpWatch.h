#pragma once

#include <QObject>

class QSocketNotifier;

// Watches a connected socket for the peer's close or reset without reading
// its data: for a connection whose reading is held, so that data waiting
// in the system's buffer neither wakes the event loop nor hides the end of
// the connection behind it. Where the system offers no such watch (only
// Linux does here), Watching() is false, and the end is noticed once
// reading goes on.
class THangUpWatch : public QObject {
    Q_OBJECT
public:
    explicit THangUpWatch(qintptr socket, QObject* parent = nullptr);
    ~THangUpWatch() override;

    bool Watching() const { return FNotifier != nullptr; }

signals:
    // Once, from the event loop.
    void HungUp();

private:
    int FPoll = -1;
    QSocketNotifier* FNotifier = nullptr;
};
