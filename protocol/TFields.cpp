#include "TFields.h"

#include <cstring>

namespace Bnet {

namespace {

// What one unusually long message grew is given back at the next one; the
// common lines stay far below both.
constexpr std::size_t kMaxKeptFields = 1024;
constexpr std::size_t kMaxKeptScratch = 64 * 1024;

} // namespace

void TFields::clear() noexcept {
    FFields.clear();
    FScratch.clear();
}

void TFields::Split(std::string_view data) {
    if (FFields.capacity() > kMaxKeptFields)
        std::vector<std::string_view>().swap(FFields);
    if (FScratch.capacity() > kMaxKeptScratch)
        std::string().swap(FScratch);
    clear();

    const char* const begin = data.data();
    const std::size_t size = data.size();
    // The current field is its one non-empty run between quotes so far, or,
    // from its second such run on, the tail of the scratch from fieldStart.
    // Kept as plain locals, so that they stay in registers.
    const char* runBegin = begin;
    std::size_t runSize = 0;
    bool assembling = false;
    std::size_t fieldStart = 0;

    bool quoting = false;
    std::size_t pos = 0;
    for (;;) {
        // The run up to the next character that matters.
        std::size_t end = pos;
        if (quoting) {
            // Quoted texts are the long part of a line: one scan to the quote.
            const void* quote = std::memchr(begin + pos, '"', size - pos);
            end = quote ? std::size_t(static_cast<const char*>(quote) - begin) : size;
        } else {
            while (end < size && begin[end] != ' ' && begin[end] != '"')
                ++end;
        }
        if (end > pos) {
            if (assembling) {
                FScratch.append(begin + pos, end - pos);
            } else if (runSize == 0) {
                runBegin = begin + pos;
                runSize = end - pos;
            } else {
                // A quote inside the field: its runs are joined in the
                // scratch. Reserving the whole data's length before the
                // first byte goes in keeps every earlier view in place.
                FScratch.reserve(size);
                fieldStart = FScratch.size();
                FScratch.append(runBegin, runSize);
                FScratch.append(begin + pos, end - pos);
                assembling = true;
            }
        }
        const bool last = end == size;
        if (!last && begin[end] == '"') {
            quoting = !quoting;
            pos = end + 1;
            continue;
        }
        if (assembling)
            FFields.emplace_back(FScratch.data() + fieldStart, FScratch.size() - fieldStart);
        else
            FFields.emplace_back(runBegin, runSize);
        if (last)
            break;
        pos = end + 1;
        runBegin = begin + pos;
        runSize = 0;
        assembling = false;
    }
}

} // namespace Bnet
