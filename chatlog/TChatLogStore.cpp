#include "TChatLogStore.h"

#include "FreeHeap.h"
#include "TextCodec.h"

#include <QTime>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Text goes into buffers of this many bytes; a longer line gets a buffer of
// its own size, so that a line never spans two.
constexpr std::size_t kChunkBytes = std::size_t(1) << 20;
// Line records come in pages of this many, so that the store never copies
// them to grow and can give the oldest back.
constexpr qsizetype kPageLines = qsizetype(1) << 14;

// Characters that would start a new line in a layout.
bool BreaksLine(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// Text into out, one byte a character, line breaks as blanks; false at
// the first character outside the code page.
bool EncodeNarrow(QStringView text, char*& out) {
    for (const QChar ch : text) {
        const char16_t c = BreaksLine(ch.unicode()) ? u' ' : ch.unicode();
        const int byte = c < 0x80 ? int(c) : TextCodec::ByteOf(c);
        if (byte < 0)
            return false;
        *out++ = char(byte);
    }
    return true;
}

// Copies size bytes from text to out with CR and LF as blanks. Sixteen or
// eight bytes at a time: a line of chat seldom holds a line break, and one
// test a block finds that it does not.
void CopyWithoutBreaks(const char* text, std::size_t size, char* out) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    // Some byte of word is zero: exact as a yes or no.
    const auto anyZero = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
    std::size_t at = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; at + 16 <= size; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), block);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr))) !=
            0) {
            for (std::size_t i = at; i < at + 16; ++i)
                if (out[i] == '\n' || out[i] == '\r')
                    out[i] = ' ';
        }
    }
#endif
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + at, 8);
        std::memcpy(out + at, &word, 8);
        if (anyZero(word ^ (kOnes * '\n')) | anyZero(word ^ (kOnes * '\r'))) {
            for (std::size_t i = at; i < at + 8; ++i)
                if (out[i] == '\n' || out[i] == '\r')
                    out[i] = ' ';
        }
    }
    for (; at < size; ++at)
        out[at] = text[at] == '\n' || text[at] == '\r' ? ' ' : text[at];
}

QString PlainStamp(int second) {
    return QLatin1Char('[') +
           QTime::fromMSecsSinceStartOfDay(second * 1000).toString(QStringLiteral("HH:mm:ss")) +
           QStringLiteral("]  ");
}

} // namespace

TChatLogStore::TChatLogStore() : FStampText(PlainStamp) {}

TChatLogStore::~TChatLogStore() = default;

void TChatLogStore::SetStampText(TStampText text) {
    FStampText = std::move(text);
    FStampCache = {};
}

const TChatLogStore::TLine& TChatLogStore::Record(qsizetype absolute) const {
    const qsizetype index = absolute - FPageOrigin;
    return FPages[std::size_t(index / kPageLines)][std::size_t(index % kPageLines)];
}

// The buffer that holds a line: nearly always the newest, else a binary
// search over the few hundred buffers.
std::size_t TChatLogStore::ChunkOf(qsizetype absolute) const {
    if (FChunks.back().FirstLine <= absolute)
        return FChunks.size() - 1;
    const auto after = std::upper_bound(
        FChunks.begin(), FChunks.end(), absolute,
        [](qsizetype line, const TChunk& chunk) { return line < chunk.FirstLine; });
    return std::size_t(after - FChunks.begin()) - 1;
}

std::string_view TChatLogStore::Bytes(qsizetype absolute) const {
    const std::size_t chunk = ChunkOf(absolute);
    const TChunk& c = FChunks[chunk];
    const std::size_t start = Record(absolute).Start;
    const bool nextHere = absolute + 1 < FEnd && (chunk + 1 == FChunks.size() ||
                                                  absolute + 1 < FChunks[chunk + 1].FirstLine);
    const std::size_t end = nextHere ? Record(absolute + 1).Start : c.Size;
    return {c.Bytes.get() + start, end - start};
}

// The stamp of a stamped line as text: made when a line of another second
// than the last one read is read, so that the lines of a second, drawn or
// saved one after the other, share it.
const TChatLogStore::TStampCache& TChatLogStore::StampOf(qsizetype absolute) const {
    const auto run = FStamps.back().FirstLine <= absolute
                         ? FStamps.end() - 1
                         : std::upper_bound(FStamps.begin(), FStamps.end(), absolute,
                                            [](qsizetype line, const TStampRun& stamp) {
                                                return line < stamp.FirstLine;
                                            }) -
                               1;
    if (run->Second != FStampCache.Second) {
        FStampCache.Second = run->Second;
        FStampCache.Text = FStampText(run->Second);
        FStampCache.Bytes = TextCodec::ToBytes(FStampCache.Text);
    }
    return FStampCache;
}

// A new buffer for at least room bytes. The one before gives back what it
// did not use, so that a long line cannot leave half a buffer empty.
void TChatLogStore::StartChunk(std::size_t room) {
    if (!FChunks.empty()) {
        TChunk& last = FChunks.back();
        if (last.Size < last.Capacity && last.Size > 0) {
            if (char* shrunk = static_cast<char*>(std::realloc(last.Bytes.get(), last.Size))) {
                (void)last.Bytes.release();
                last.Bytes.reset(shrunk);
                last.Capacity = last.Size;
            }
        }
    }
    const std::size_t capacity = std::max(kChunkBytes, room);
    auto* bytes = static_cast<char*>(std::malloc(capacity));
    if (!bytes)
        throw std::bad_alloc();
    TChunk& chunk = FChunks.emplace_back();
    FNewestChunk = &chunk;
    chunk.Bytes.reset(bytes);
    chunk.Capacity = capacity;
    chunk.FirstLine = FEnd;
}

// A record for a new line with room for its bytes at the end of the newest
// buffer. Its stamp joins the run in force when it is the same second.
TChatLogStore::TLine& TChatLogStore::NewLine(int stamp, std::size_t textSize, TLineColor color,
                                             char*& out) {
    if (!FNewestChunk || FNewestChunk->Capacity - FNewestChunk->Size < textSize)
        StartChunk(textSize);
    // Pages are added at the end, so a new one can be due only where one
    // ends; the page of the newest line is the last.
    constexpr auto kPage = std::size_t(kPageLines);
    const auto index = std::size_t(FEnd - FPageOrigin);
    if (index % kPage == 0 && index / kPage >= FPages.size()) {
        FPages.push_back(std::make_unique_for_overwrite<TLine[]>(kPage));
        FNewestPage = FPages.back().get();
    }
    TChunk& chunk = *FNewestChunk;
    TLine& line = FNewestPage[index % kPage];
    line.Start = quint32(chunk.Size);
    line.Color = std::underlying_type_t<TLineColor>(color);
    line.Flags = 0;
    out = chunk.Bytes.get() + chunk.Size;
    if (stamp != kNoStamp) {
        line.Flags |= kStamped;
        if (FStamps.empty() || FStamps.back().Second != stamp)
            FStamps.push_back({FEnd, stamp});
    }
    return line;
}

// Only the program's own texts get here: they are kept as given for the
// screen, and their bytes as a save writes them.
void TChatLogStore::WideLine(TLine& line, QStringView text, char*& out) {
    line.Flags |= kWide;
    QString given = text.toString();
    std::replace_if(
        given.begin(), given.end(), [](QChar ch) { return BreaksLine(ch.unicode()); }, QChar(u' '));
    const std::string bytes = TextCodec::ToBytes(given);
    out = std::copy(bytes.begin(), bytes.end(), FNewestChunk->Bytes.get() + FNewestChunk->Size);
    FWide.emplace(FEnd, std::move(given));
}

// The new line's bytes end at out: it is kept, and the oldest go past the
// bounds.
void TChatLogStore::EndLine(const char* out) {
    TChunk& chunk = *FNewestChunk;
    const std::size_t length = std::size_t(out - (chunk.Bytes.get() + chunk.Size));
    chunk.Size += length;
    FKeptBytes += qsizetype(length);
    ++FEnd;
    while (LineCount() > std::max<qsizetype>(1, FLineLimit) ||
           (FKeptBytes > FByteLimit && LineCount() > 1))
        DropOldest();
}

void TChatLogStore::Append(int stamp, QStringView text, TLineColor color) {
    char* out = nullptr;
    TLine& line = NewLine(stamp, std::size_t(text.size()), color, out);
    if (!EncodeNarrow(text, out))
        WideLine(line, text, out);
    EndLine(out);
}

void TChatLogStore::Append(int stamp, std::string_view text, TLineColor color) {
    Append(stamp, {text}, color);
}

void TChatLogStore::Append(int stamp, std::initializer_list<std::string_view> pieces,
                           TLineColor color) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces)
        size += piece.size();
    char* out = nullptr;
    NewLine(stamp, size, color, out);
    // The bytes as they are, line breaks as blanks.
    for (const std::string_view piece : pieces) {
        CopyWithoutBreaks(piece.data(), piece.size(), out);
        out += piece.size();
    }
    EndLine(out);
}

void TChatLogStore::DropOldest() {
    FKeptBytes -= qsizetype(Bytes(FFirst).size());
    if (Record(FFirst).Flags & kWide)
        FWide.erase(FFirst);
    ++FFirst;
    while (FChunks.size() > 1 && FChunks[1].FirstLine <= FFirst)
        FChunks.pop_front();
    while (FStamps.size() > 1 && FStamps[1].FirstLine <= FFirst)
        FStamps.pop_front();
    while (FFirst - FPageOrigin >= kPageLines) {
        FPages.pop_front();
        FPageOrigin += kPageLines;
    }
    if (!FDropped)
        FDropNotice = true;
    FDropped = true;
}

bool TChatLogStore::TakeDropNotice() {
    return std::exchange(FDropNotice, false);
}

void TChatLogStore::SetLimits(qsizetype lines, qsizetype bytes) {
    FLineLimit = lines;
    FByteLimit = bytes;
}

std::size_t TChatLogStore::StoreBytes() const {
    std::size_t bytes = FPages.size() * std::size_t(kPageLines) * sizeof(TLine);
    for (const TChunk& chunk : FChunks)
        bytes += chunk.Capacity;
    bytes += FStamps.size() * sizeof(TStampRun);
    for (const auto& [line, text] : FWide)
        bytes += std::size_t(text.capacity()) * 2;
    return bytes;
}

void TChatLogStore::Clear() {
    FChunks = std::deque<TChunk>();
    FPages = std::deque<std::unique_ptr<TLine[]>>();
    FNewestChunk = nullptr;
    FNewestPage = nullptr;
    FWide = std::unordered_map<qsizetype, QString>();
    FStamps = std::deque<TStampRun>();
    FStampCache = {};
    FFirst = FEnd = FPageOrigin = 0;
    FKeptBytes = 0;
    FDropped = FDropNotice = false;
    ReleaseFreeHeap();
}

QString TChatLogStore::LineText(qsizetype line) const {
    QString text;
    LineTextInto(line, text);
    return text;
}

void TChatLogStore::LineTextInto(qsizetype line, QString& text) const {
    Q_ASSERT(line >= 0 && line < LineCount());
    const qsizetype absolute = FFirst + line;
    const TLine& record = Record(absolute);
    text.resize(0);
    if (record.Flags & kStamped)
        text.append(StampOf(absolute).Text);
    if (record.Flags & kWide)
        text.append(FWide.at(absolute));
    else
        TextCodec::AppendFromBytes(text, Bytes(absolute));
}

void TChatLogStore::AppendLineBytes(qsizetype line, std::string& out) const {
    const qsizetype absolute = FFirst + line;
    if (Record(absolute).Flags & kStamped)
        out += StampOf(absolute).Bytes;
    out += Bytes(absolute);
}

int TChatLogStore::LineLength(qsizetype line) const {
    const qsizetype absolute = FFirst + line;
    const TLine& record = Record(absolute);
    const int stamp = PrefixLength(line);
    if (record.Flags & kWide)
        return stamp + int(FWide.at(absolute).size());
    return stamp + int(Bytes(absolute).size());
}

int TChatLogStore::PrefixLength(qsizetype line) const {
    const qsizetype absolute = FFirst + line;
    return Record(absolute).Flags & kStamped ? int(StampOf(absolute).Text.size()) : 0;
}

TLineColor TChatLogStore::LineColor(qsizetype line) const {
    return TLineColor(Record(FFirst + line).Color);
}
