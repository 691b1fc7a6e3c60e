#include "THangUpWatch.h"

#include <QSocketNotifier>

#if defined(__linux__)
#include <sys/epoll.h>
#include <unistd.h>
#endif

THangUpWatch::THangUpWatch(qintptr socket, QObject* parent) : QObject(parent) {
#if defined(__linux__)
    // A poll set of its own that reports the peer's close (RDHUP) and,
    // always, errors and hang-up (a reset), but not readable data: the set
    // becomes readable only then, and the event loop watches the set.
    FPoll = epoll_create1(EPOLL_CLOEXEC);
    if (FPoll < 0)
        return;
    epoll_event event{};
    event.events = EPOLLRDHUP;
    event.data.fd = int(socket);
    if (epoll_ctl(FPoll, EPOLL_CTL_ADD, int(socket), &event) != 0) {
        close(FPoll);
        FPoll = -1;
        return;
    }
    FNotifier = new QSocketNotifier(FPoll, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        // Once: what stays readable until the socket is gone must not wake
        // the loop again.
        FNotifier->setEnabled(false);
        emit HungUp();
    });
#else
    Q_UNUSED(socket);
#endif
}

THangUpWatch::~THangUpWatch() {
    delete FNotifier;
#if defined(__linux__)
    if (FPoll >= 0)
        close(FPoll);
#endif
}
