#include "TLineFramer.h"

namespace {

// A head of an over-long line leaves no large buffer behind.
constexpr std::size_t kMaxKeptTail = 4 * 1024;

} // namespace

void TLineFramer::ForgetTail() {
    if (FTail.capacity() > kMaxKeptTail)
        std::string().swap(FTail);
    else
        FTail.clear();
}

void TLineFramer::Reset() {
    ForgetTail();
    FDroppingRest = false;
    FDropSawCr = false;
}

void TLineFramer::FreeAll() {
    std::string().swap(FTail);
    FDroppingRest = false;
    FDropSawCr = false;
}
