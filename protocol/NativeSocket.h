#pragma once

// What the system knows of a connected TCP socket, asked through its native
// handle (a descriptor, or a SOCKET on Windows). Plain C++.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace NativeSocket {

// The bytes the system has taken to send on the socket that the peer has
// not acknowledged yet, the unsent ones included; none where the system
// cannot tell.
std::optional<std::size_t> UnacknowledgedBytes(std::intptr_t handle);

} // namespace NativeSocket
