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
    // The next receive fails as on a broken connection.
    static void FailNextReceive(TPelboBnetClient& client) { client.FFailNextReceive = true; }
    // The queue runs out of memory after taking this many more lines.
    static void FailAllocationAfter(TPelboBnetClient& client, int lines) {
        client.FailAllocationAfter = lines;
    }
};
