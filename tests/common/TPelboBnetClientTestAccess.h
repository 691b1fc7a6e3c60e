#pragma once

#include "TPelboBnetClient.h"

#include <string_view>

// Feeds bytes through the client's own receive path, as one receive event,
// without a socket: for tests of the line cutting and for benchmarks.
struct TPelboBnetClientTestAccess {
    static void Receive(TPelboBnetClient& client, std::string_view bytes) {
        client.HandleReceived(bytes);
    }
    static const std::string& PendingTail(const TPelboBnetClient& client) {
        return client.PendingTail;
    }
};
