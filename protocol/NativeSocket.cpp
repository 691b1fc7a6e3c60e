#include "NativeSocket.h"

#if defined(__linux__)
#include <linux/sockios.h>
#include <sys/ioctl.h>
#elif defined(_WIN32)
#include <winsock2.h>
#endif

namespace NativeSocket {

#if defined(__linux__)

std::optional<std::size_t> UnacknowledgedBytes(std::intptr_t handle) {
    // Sent but unacknowledged, and not yet sent, in one count.
    int bytes = 0;
    if (handle < 0 || ioctl(int(handle), SIOCOUTQ, &bytes) != 0 || bytes < 0)
        return std::nullopt;
    return std::size_t(bytes);
}

#elif defined(_WIN32)

namespace {

// The first version of what SIO_TCP_INFO reports (Windows 10 1703 and
// later), as the system lays it out; the compilers' headers may lack it.
struct TTcpInfoV0 {
    int State;
    ULONG Mss;
    ULONG64 ConnectionTimeMs;
    BOOLEAN TimestampsEnabled;
    ULONG RttUs;
    ULONG MinRttUs;
    ULONG BytesInFlight;
    ULONG Cwnd;
    ULONG SndWnd;
    ULONG RcvWnd;
    ULONG RcvBuf;
    ULONG64 BytesOut;
    ULONG64 BytesIn;
    ULONG BytesReordered;
    ULONG BytesRetrans;
    ULONG FastRetrans;
    ULONG DupAcksIn;
    ULONG TimeoutEpisodes;
    UCHAR SynRetrans;
};

constexpr DWORD kSioTcpInfo = DWORD(IOC_INOUT | IOC_VENDOR | 39);

} // namespace

std::optional<std::size_t> UnacknowledgedBytes(std::intptr_t handle) {
    // Lines leave at once with Nagle's algorithm off, so what is in flight
    // is what waits for the peer.
    DWORD version = 0;
    TTcpInfoV0 info{};
    DWORD returned = 0;
    if (WSAIoctl(SOCKET(handle), kSioTcpInfo, &version, sizeof version, &info, sizeof info,
                 &returned, nullptr, nullptr) != 0 ||
        returned < sizeof info - sizeof info.SynRetrans)
        return std::nullopt;
    return std::size_t(info.BytesInFlight);
}

#else

std::optional<std::size_t> UnacknowledgedBytes(std::intptr_t) {
    return std::nullopt;
}

#endif

} // namespace NativeSocket
