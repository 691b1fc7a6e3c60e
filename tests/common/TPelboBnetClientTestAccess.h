#pragma once

#include "TPelboBnetClient.h"

#include <cstdint>
#include <string_view>

// Reaches into the client for tests and benchmarks: bytes fed through its
// own receive path, as one receive event, without a socket; the send
// timer's tick; a failing read; the time-out and the read pieces.
struct TPelboBnetClientTestAccess {
    static void Receive(TPelboBnetClient& client, std::string_view bytes) {
        client.HandleReceived(bytes);
    }
    // The connection is past its login: every line is queued, and
    // dispatched by its code.
    static void SetLoggedIn(TPelboBnetClient& client) { client.FLoginDone = true; }
    // The send timer's tick: what waits and fits the allowance now goes out.
    static void SendDue(TPelboBnetClient& client) { client.SendDue(); }
    // The login time-out of the next attempt, in milliseconds.
    static void SetTimeoutMSecs(TPelboBnetClient& client, std::int32_t msecs) {
        client.FTimeoutMSecs = msecs;
    }
    // The next receive fails as on a broken connection.
    static void FailNextReceive(TPelboBnetClient& client) { client.FFailNextReceive = true; }
    // A full receive event of these bytes cost this long, and the loop
    // spent betweenNanos on other work since the last one: the next read
    // piece follows.
    static void ReadPieceCost(TPelboBnetClient& client, std::size_t bytes, std::int64_t nanos,
                              std::int64_t betweenNanos) {
        client.FBetweenReadsNanos = betweenNanos;
        client.AdaptReadPiece(bytes, nanos);
    }
};
