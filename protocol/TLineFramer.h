#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Cuts the bytes of a connection into lines at CR LF, in the order they
// came: each read hands over whatever TCP delivered, and a line cut by a
// read (also between its CR and its LF) is kept until the read that ends it.
// A lone CR or LF is a byte of the line like any other. Plain C++: no
// socket, no clock.
//
// The unfinished line cannot grow without bound: past kMaxLineBytes without
// a line end its head goes out as a line of its own, and the rest of it, up
// to its line end, is dropped. Text there is no line of the server's,
// whatever it looks like.
class TLineFramer {
public:
    static constexpr std::size_t kMaxLineBytes = 64 * 1024;

    // Calls onLine(std::string_view) for every line that this read
    // completes, oldest first, without its CR LF; the view is valid during
    // the call. When onLine throws, the read's later lines are lost: the
    // caller then Resets.
    template <class TOnLine> void Feed(std::string_view bytes, TOnLine&& onLine);

    // The start of the line that no read has ended yet.
    std::string_view Tail() const { return FTail; }
    // Forgets the unfinished line (the connection ended); its buffer is
    // kept unless it grew large.
    void Reset();
    // As Reset, and the buffer goes too.
    void FreeAll();

private:
    template <class TOnLine> void HandOnTail(TOnLine& onLine) {
        onLine(std::string_view(FTail));
        ForgetTail();
    }
    void ForgetTail();

    std::string FTail;
    // After a head of an over-long line: its rest is being dropped. A CR at
    // the end of a read may be the first half of that line end.
    bool FDroppingRest = false;
    bool FDropSawCr = false;
};

template <class TOnLine> void TLineFramer::Feed(std::string_view bytes, TOnLine&& onLine) {
    constexpr std::string_view kCrLf{"\r\n"};
    std::size_t pos = 0;
    if (FDroppingRest && !bytes.empty()) {
        if (FDropSawCr && bytes.front() == '\n') {
            pos = 1;
            FDroppingRest = false;
        } else if (const std::size_t end = bytes.find(kCrLf); end != std::string_view::npos) {
            pos = end + 2;
            FDroppingRest = false;
        } else {
            pos = bytes.size();
        }
        FDropSawCr = FDroppingRest && bytes.back() == '\r';
    }
    if (!FTail.empty()) {
        // TCP may cut anywhere, also between CR and LF.
        if (FTail.back() == '\r' && !bytes.empty() && bytes.front() == '\n') {
            FTail.pop_back();
            HandOnTail(onLine);
            pos = 1;
        } else if (const std::size_t end = bytes.find(kCrLf); end != std::string_view::npos) {
            FTail.append(bytes.substr(0, end));
            HandOnTail(onLine);
            pos = end + 2;
        } else {
            FTail.append(bytes);
            pos = bytes.size();
        }
    }
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find(kCrLf, pos);
        if (end == std::string_view::npos) {
            FTail.assign(bytes.substr(pos));
            break;
        }
        onLine(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    if (FTail.size() > kMaxLineBytes) {
        FDropSawCr = FTail.back() == '\r';
        if (FDropSawCr)
            FTail.pop_back();
        HandOnTail(onLine);
        FDroppingRest = true;
    }
}
