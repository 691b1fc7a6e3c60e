#pragma once

#include "TPelboBnetClient.h"

#include <QTime>
#include <memory>
#include <new>

// Memory runs out once, where the client stamps the lines of its next
// receive event, before it takes the first of them: the arrival clock,
// which tests set anyway, is the place to fail. Every later stamp comes
// from the clock the client had.
inline void RunOutOfMemoryAtNextStamp(TPelboBnetClient& client) {
    auto armed = std::make_shared<bool>(true);
    client.Clock = [clock = client.Clock, armed]() -> QTime {
        if (*armed) {
            *armed = false;
            throw std::bad_alloc();
        }
        return clock();
    };
}
