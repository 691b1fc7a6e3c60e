#include "TChatLogView.h"

#include "TChatLogAccessible.h"
#include "TextCodec.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif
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
// Laid out lines kept for reuse once out of view: more than a tall window
// shows, so that a flood's frames take theirs from here.
constexpr std::size_t kSpareLayouts = 512;

// Characters that would start a new line in a layout.
bool BreaksLine(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// QTextLayout's word wrap looks for the next break opportunity of the
// Unicode line-breaking rules for every row it fills, to the end of the
// text if there is none: quadratic in the length of a run without one. Which
// runs have none is subtle (a no-break space, "1-1", "( ( (", combining
// marks), so no run is trusted: a layout gets at most kPieceChars of a line,
// which bounds the cost of a row, and a piece that holds a run of more than
// kLongRun characters without a blank wraps anywhere, which is linear.
constexpr qsizetype kPieceChars = 1024;
constexpr qsizetype kLongRun = kPieceChars / 2;

// Where the piece of text that starts at start ends: after the last blank
// in reach, else at the bound, but not inside a surrogate pair and, where it
// can, not before a combining mark.
qsizetype PieceEnd(QStringView text, qsizetype start) {
    const qsizetype bound = start + kPieceChars;
    if (text.size() <= bound)
        return text.size();
    const qsizetype least = start + kPieceChars / 2;
    for (qsizetype i = bound; i > least; --i)
        if (text[i - 1] == u' ')
            return i;
    qsizetype end = bound;
    while (end > least && (text[end].isLowSurrogate() || text[end].isMark()))
        --end;
    if (text[end].isLowSurrogate())
        --end;
    return end;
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

bool HasLongRun(QStringView text) {
    qsizetype run = 0;
    for (QChar ch : text) {
        if (ch == u' ')
            run = 0;
        else if (++run > kLongRun)
            return true;
    }
    return false;
}

// C0 controls and DEL as their Unicode pictures, so that nothing in a line
// is invisible: "ali\x01ce" must not look like "alice". True if there were any.
bool ShowControls(QString& text) {
    bool any = false;
    for (QChar& ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x20) {
            ch = QChar(char16_t(0x2400 + c));
            any = true;
        } else if (c == 0x7F) {
            ch = QChar(char16_t(0x2421));
            any = true;
        }
    }
    return any;
}

// The window's font with, behind it, families that hold the control
// pictures: without them every picture sends the font machinery through
// all the fonts of the system, which on a machine with hundreds costs some
// microseconds a character. The family that the font resolved to stays
// first, so that the line looks as every other.
QFont WithControlPictures(QFont font) {
    font.setFamilies({QFontInfo(font).family(), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("FreeSans"), QStringLiteral("Noto Sans Symbols2")});
    return font;
}

// A pen for each colour, made once: a pen made for each line would be an
// allocation for each line painted.
const QPen& LinePen(TLineColor color) {
    static const std::array<QPen, kLineColors.size()> pens = [] {
        std::array<QPen, kLineColors.size()> made;
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = QPen(kLineColors[i]);
        return made;
    }();
    return pens.at(std::size_t(color));
}

// The log's scroll bar. While a frame sets its range and value it does not
// repaint at each step, and afterwards only if it looks different: at the
// end of a long log a flood grows the range every frame while the slider
// stays, at its least length, at the bottom.
class TLogScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    void Hold() {
        FHeld = true;
        FLook = Look();
    }
    void Release() {
        FHeld = false;
        if (Look() != FLook)
            update();
    }

protected:
    void sliderChange(SliderChange change) override {
        if (!FHeld)
            QScrollBar::sliderChange(change);
    }

private:
    // What a paint shows of the range and the value: the slider's place
    // and length, and whether either end is reached.
    std::tuple<QRect, bool, bool> Look() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                value() == minimum(), value() == maximum()};
    }
    bool FHeld = false;
    std::tuple<QRect, bool, bool> FLook;
};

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

// Freed memory goes back to the system, not only to the allocator.
void GiveBackMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

TChatLogView::TChatLogView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBar(new TLogScrollBar(Qt::Vertical, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    // The paint fills every pixel it is asked for: nothing beneath the log
    // need be painted first, frame after frame of a flood.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(1);
    FrameClock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    FFrameTimer.setSingleShot(true);
    connect(&FFrameTimer, &QTimer::timeout, this, [this] { Settle(); });
    TChatLogAccessible::Install();
}

TChatLogView::~TChatLogView() = default;

TChatLogView::TLine& TChatLogView::Record(qsizetype absolute) {
    const qsizetype index = absolute - FPageOrigin;
    return FPages[std::size_t(index / kPageLines)][std::size_t(index % kPageLines)];
}

const TChatLogView::TLine& TChatLogView::Record(qsizetype absolute) const {
    const qsizetype index = absolute - FPageOrigin;
    return FPages[std::size_t(index / kPageLines)][std::size_t(index % kPageLines)];
}

// The buffer that holds a line: nearly always the newest, else a binary
// search over the few hundred buffers.
std::size_t TChatLogView::ChunkOf(qsizetype absolute) const {
    if (FChunks.back().FirstLine <= absolute)
        return FChunks.size() - 1;
    const auto after = std::upper_bound(
        FChunks.begin(), FChunks.end(), absolute,
        [](qsizetype line, const TChunk& chunk) { return line < chunk.FirstLine; });
    return std::size_t(after - FChunks.begin()) - 1;
}

std::string_view TChatLogView::Bytes(qsizetype absolute) const {
    const std::size_t chunk = ChunkOf(absolute);
    const TChunk& c = FChunks[chunk];
    const std::size_t start = Record(absolute).Start;
    const bool nextHere = absolute + 1 < FEnd && (chunk + 1 == FChunks.size() ||
                                                  absolute + 1 < FChunks[chunk + 1].FirstLine);
    const std::size_t end = nextHere ? Record(absolute + 1).Start : c.Size;
    return {c.Bytes.get() + start, end - start};
}

const TChatLogView::TStamp& TChatLogView::StampOf(qsizetype absolute) const {
    if (FStamps.back().FirstLine <= absolute)
        return FStamps.back();
    const auto after = std::upper_bound(
        FStamps.begin(), FStamps.end(), absolute,
        [](qsizetype line, const TStamp& stamp) { return line < stamp.FirstLine; });
    return *(after - 1);
}

QString TChatLogView::Decoded(qsizetype absolute) const {
    if (Record(absolute).Flags & kWide)
        return FWide.at(absolute);
    QString text;
    DecodeInto(absolute, text);
    return text;
}

// A new buffer for at least room bytes. The one before gives back what it
// did not use, so that a long line cannot leave half a buffer empty.
void TChatLogView::StartChunk(std::size_t room) {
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
// buffer, and its prefix: a time stamp is kept once for all the lines of its
// second; any other prefix goes into the line's bytes at out.
TChatLogView::TLine& TChatLogView::NewLine(QStringView prefix, quint64 prefixKey,
                                           std::size_t textSize, TLineColor color, char*& out) {
    // A write drops the selection, as in the edit the log stands for.
    if (FAnchor.Line >= 0 || FSelecting)
        ClearSelection();
    const std::size_t most = std::size_t(prefix.size()) + textSize;
    if (!FNewestChunk || FNewestChunk->Capacity - FNewestChunk->Size < most)
        StartChunk(most);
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
    line.PrefixLength = quint16(std::min<qsizetype>(prefix.size(), 0xFFFF));
    line.Color = std::underlying_type_t<TLineColor>(color);
    line.Flags = 0;
    out = chunk.Bytes.get() + chunk.Size;
    if (prefixKey != 0 && prefixKey == FStampKey) {
        // The stamp in force again, known by its key: the common case.
        line.Flags |= kStamped;
        return line;
    }
    char stamp[kStampBytes];
    char* stampEnd = stamp;
    if (!FStamps.empty() && prefix.size() == FStamps.back().Length &&
        std::equal(prefix.begin(), prefix.end(), FStamps.back().Bytes, [](QChar ch, char byte) {
            return ch.unicode() < 0x80 && ch.unicode() == char16_t(byte);
        })) {
        // The stamp in force again, in ASCII: the common case.
        line.Flags |= kStamped;
    } else if (!prefix.isEmpty() && prefix.size() <= kStampBytes &&
               EncodeNarrow(prefix, stampEnd)) {
        line.Flags |= kStamped;
        const auto length = quint8(stampEnd - stamp);
        if (FStamps.empty() || FStamps.back().Length != length ||
            std::memcmp(FStamps.back().Bytes, stamp, length) != 0) {
            TStamp& added = FStamps.emplace_back();
            added.FirstLine = FEnd;
            added.Length = length;
            std::memcpy(added.Bytes, stamp, length);
            FKeptBytes += length;
        }
    } else if (!EncodeNarrow(prefix, out)) {
        line.Flags |= kWide;
    }
    // The newest stamp is this prefix now, under the caller's key if any.
    if (line.Flags & kStamped)
        FStampKey = prefixKey;
    return line;
}

// Only the program's own texts get here: they are kept as given for the
// screen, and their bytes as a save writes them.
void TChatLogView::WideLine(TLine& line, QStringView prefix, QStringView text, char*& out) {
    line.Flags |= kWide;
    QString given = prefix.toString() + text.toString();
    std::replace_if(
        given.begin(), given.end(), [](QChar ch) { return BreaksLine(ch.unicode()); }, QChar(u' '));
    const std::string bytes =
        TextCodec::ToBytes(line.Flags & kStamped ? given.mid(prefix.size()) : given);
    out = std::copy(bytes.begin(), bytes.end(), FChunks.back().Bytes.get() + FChunks.back().Size);
    FWide.emplace(FEnd, std::move(given));
}

// The new line's bytes end at out: it is kept, and the oldest go past the
// bounds.
void TChatLogView::EndLine(const char* out) {
    TChunk& chunk = *FNewestChunk;
    const std::size_t length = std::size_t(out - (chunk.Bytes.get() + chunk.Size));
    chunk.Size += length;
    FKeptBytes += qsizetype(length);
    ++FEnd;
    while (LineCount() > std::max<qsizetype>(1, FLineLimit) ||
           (FKeptBytes > FByteLimit && LineCount() > 1))
        DropOldest();
}

void TChatLogView::AppendLine(QStringView prefix, QStringView text, TLineColor color) {
    AppendLine(prefix, 0, text, color);
}

void TChatLogView::AppendLine(QStringView prefix, std::string_view text, TLineColor color) {
    AppendLine(prefix, 0, text, color);
}

void TChatLogView::AppendLine(QStringView prefix, quint64 prefixKey, QStringView text,
                              TLineColor color) {
    char* out = nullptr;
    TLine& line = NewLine(prefix, prefixKey, std::size_t(text.size()), color, out);
    if ((line.Flags & kWide) || !EncodeNarrow(text, out))
        WideLine(line, prefix, text, out);
    EndLine(out);
}

void TChatLogView::AppendLine(QStringView prefix, quint64 prefixKey, std::string_view text,
                              TLineColor color) {
    AppendLine(prefix, prefixKey, {text}, color);
}

void TChatLogView::AppendLine(QStringView prefix, quint64 prefixKey,
                              std::initializer_list<std::string_view> pieces, TLineColor color) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces)
        size += piece.size();
    char* out = nullptr;
    TLine& line = NewLine(prefix, prefixKey, size, color, out);
    if (line.Flags & kWide) {
        std::string text;
        text.reserve(size);
        for (const std::string_view piece : pieces)
            text += piece;
        WideLine(line, prefix, TextCodec::FromBytes(text), out);
    } else {
        // The bytes as they are, line breaks as blanks.
        for (const std::string_view piece : pieces) {
            CopyWithoutBreaks(piece.data(), piece.size(), out);
            out += piece.size();
        }
    }
    EndLine(out);
}

void TChatLogView::DropOldest() {
    FKeptBytes -= qsizetype(Bytes(FFirst).size());
    if (Record(FFirst).Flags & kWide)
        FWide.erase(FFirst);
    if (const auto laid = FLayouts.find(FFirst); laid != FLayouts.end())
        SpareLayout(laid);
    ++FFirst;
    while (FChunks.size() > 1 && FChunks[1].FirstLine <= FFirst)
        FChunks.pop_front();
    while (FStamps.size() > 1 && FStamps[1].FirstLine <= FFirst) {
        FKeptBytes -= FStamps.front().Length;
        FStamps.pop_front();
    }
    while (FFirst - FPageOrigin >= kPageLines) {
        FPages.pop_front();
        FPageOrigin += kPageLines;
    }
    if (!FDropped)
        FDropNotice = true;
    FDropped = true;
}

bool TChatLogView::TakeDropNotice() {
    return std::exchange(FDropNotice, false);
}

void TChatLogView::SetLimits(qsizetype lines, qsizetype bytes) {
    FLineLimit = lines;
    FByteLimit = bytes;
}

std::size_t TChatLogView::StoreBytes() const {
    std::size_t bytes = FPages.size() * std::size_t(kPageLines) * sizeof(TLine);
    for (const TChunk& chunk : FChunks)
        bytes += chunk.Capacity;
    bytes += FStamps.size() * sizeof(TStamp);
    for (const auto& [line, text] : FWide)
        bytes += std::size_t(text.capacity()) * 2;
    return bytes;
}

void TChatLogView::EndRound() {
    if (FShownEnd == FEnd)
        return;
    const qsizetype first = ShownLines();
    FShownEnd = FEnd;
    ++FRounds;
    FFramePending = true;
    const qint64 wait =
        FFrames == 0 ? 0 : std::min<qint64>(FFrameAt + kFrameMs - FrameClock(), kFrameMs);
    if (wait <= 0)
        ShowFrame();
    else if (!FFrameTimer.isActive())
        FFrameTimer.start(int(wait));
    emit LinesShown(first, ShownLines() - first);
}

// The rounds closed since the last frame come into view: the scroll range
// covers them, the end shows (unless the view was scrolled since), and the
// view paints.
void TChatLogView::ShowFrame(bool toEnd) {
    FFrameTimer.stop();
    FFramePending = false;
    FFrameAt = FrameClock();
    ++FFrames;
    FShowingFrame = true;
    auto* bar = static_cast<TLogScrollBar*>(verticalScrollBar());
    bar->Hold();
    UpdateScrollRange();
    if (toEnd)
        bar->setValue(bar->maximum());
    bar->Release();
    FShowingFrame = false;
    viewport()->update();
}

// Brings a frame that waits for its time into view now, for whatever needs
// the log's geometry. The scroll range is the view's state, kept behind
// for at most a frame: a query is answered as if it had been kept up.
void TChatLogView::Settle() const {
    if (FFramePending)
        const_cast<TChatLogView*>(this)->ShowFrame();
}

void TChatLogView::Clear() {
    emit AboutToClear();
    FFramePending = false;
    FFrameTimer.stop();
    FChunks = std::deque<TChunk>();
    FPages = std::deque<std::unique_ptr<TLine[]>>();
    FNewestChunk = nullptr;
    FNewestPage = nullptr;
    FWide = std::unordered_map<qsizetype, QString>();
    FStamps = std::deque<TStamp>();
    FStampKey = 0;
    FFirst = FEnd = FShownEnd = FPageOrigin = 0;
    FKeptBytes = 0;
    FDropped = FDropNotice = false;
    DropLayouts();
    ClearSelection();
    UpdateScrollRange();
    viewport()->update();
    GiveBackMemory();
    emit Cleared();
}

QString TChatLogView::LineView(qsizetype line) const {
    Q_ASSERT(line >= 0 && line < LineCount());
    return Decoded(FFirst + line);
}

void TChatLogView::AppendLineBytes(qsizetype line, std::string& out) const {
    if (Record(FFirst + line).Flags & kStamped) {
        const TStamp& stamp = StampOf(FFirst + line);
        out.append(stamp.Bytes, stamp.Length);
    }
    out += Bytes(FFirst + line);
}

int TChatLogView::LineLength(qsizetype line) const {
    const qsizetype absolute = FFirst + line;
    const TLine& record = Record(absolute);
    if (record.Flags & kWide)
        return int(FWide.at(absolute).size());
    const int stamp = record.Flags & kStamped ? StampOf(absolute).Length : 0;
    return stamp + int(Bytes(absolute).size());
}

int TChatLogView::PrefixLength(qsizetype line) const {
    return Record(FFirst + line).PrefixLength;
}

TLineColor TChatLogView::LineColor(qsizetype line) const {
    return TLineColor(Record(FFirst + line).Color);
}

int TChatLogView::TextWidth() const {
    return std::max(1, viewport()->width() - 2 * Margin());
}

// Rows that continue a line start right of where lines start: by the width
// of the time stamp where the line has one, else by a few pixels.
int TChatLogView::Indent(QStringView prefix) {
    // Measured once for each prefix: the lines of a second share theirs.
    if (FIndentWidth < 0 || prefix != FIndentPrefix) {
        FIndentPrefix = prefix.toString();
        const int few = std::max(6, fontMetrics().averageCharWidth());
        FIndentWidth =
            prefix.isEmpty() ? few : std::max(few, fontMetrics().horizontalAdvance(FIndentPrefix));
    }
    return std::min(FIndentWidth, TextWidth() / 2);
}

TChatLogView::TLaidOut& TChatLogView::Layout(qsizetype absolute) {
    if (FLayoutWidth != TextWidth()) {
        for (auto entry = FLayouts.begin(); entry != FLayouts.end();)
            SpareLayout(entry++);
        FLayoutWidth = TextWidth();
    }
    auto found = FLayouts.find(absolute);
    if (found != FLayouts.end())
        return *found->second;
    if (FSpareLayouts.empty()) {
        found = FLayouts.emplace(absolute, std::make_unique<TLaidOut>()).first;
    } else {
        TLayouts::node_type node = std::move(FSpareLayouts.back());
        FSpareLayouts.pop_back();
        node.key() = absolute;
        found = FLayouts.insert(std::move(node)).position;
    }
    TLaidOut& laid = *found->second;
    LayOut(absolute, laid);
    return laid;
}

// The text of a line as shown, into text, in the memory it has.
void TChatLogView::DecodeInto(qsizetype absolute, QString& text) const {
    text.resize(0);
    const TLine& line = Record(absolute);
    if (line.Flags & kWide) {
        text.append(QStringView(FWide.at(absolute)));
        return;
    }
    if (line.Flags & kStamped) {
        const TStamp& stamp = StampOf(absolute);
        TextCodec::AppendFromBytes(text, {stamp.Bytes, stamp.Length});
    }
    TextCodec::AppendFromBytes(text, Bytes(absolute));
}

const QList<QTextLayout::FormatRange>& TChatLogView::PrefixFormats(int length) {
    if (FPrefixFormats.isEmpty() || FPrefixFormats.constFirst().length != length) {
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = length;
        range.format.setForeground(Color(TLineColor::Black));
        FPrefixFormats = {range};
    }
    return FPrefixFormats;
}

// Lays out a line in laid, whose layouts are reused: the prefix is black
// by its format, the message takes the painter's pen of its colour.
void TChatLogView::LayOut(qsizetype absolute, TLaidOut& laid) {
    // Plain text only: whatever a server sends is shown as it stands.
    QString& text = FDecoded;
    DecodeInto(absolute, text);
    const QFont layoutFont = ShowControls(text) ? WithControlPictures(font()) : font();
    const TLine& record = Record(absolute);
    const int prefix = std::min<int>(record.PrefixLength, int(text.size()));
    const int indent = Indent(QStringView(text).left(prefix));
    laid.Length = int(text.size());
    laid.Color = TLineColor(record.Color);
    qreal y = 0;
    qsizetype start = 0;
    std::size_t count = 0;
    do {
        const qsizetype end = PieceEnd(text, start);
        const QStringView part = QStringView(text).mid(start, end - start);
        if (count == laid.Pieces.size())
            laid.Pieces.push_back(std::make_unique<TPiece>());
        TPiece& piece = *laid.Pieces[count++];
        QTextLayout& layout = piece.Layout;
        // The layout lets go of the text it had, so that its buffer takes
        // the new one in place.
        layout.setText(QString());
        piece.Text.resize(0);
        piece.Text.append(part);
        layout.setText(piece.Text);
        if (layout.font() != layoutFont)
            layout.setFont(layoutFont);
        QTextOption option;
        option.setWrapMode(HasLongRun(part) ? QTextOption::WrapAnywhere
                                            : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        const int black = int(std::clamp<qsizetype>(prefix - start, 0, end - start));
        if (black != piece.PrefixInside) {
            layout.setFormats(black > 0 ? PrefixFormats(black) : QList<QTextLayout::FormatRange>());
            piece.PrefixInside = black;
        }
        layout.setCacheEnabled(true);
        layout.beginLayout();
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            const bool first = start == 0 && row.lineNumber() == 0;
            row.setLineWidth(first ? FLayoutWidth : FLayoutWidth - indent);
            row.setPosition(QPointF(first ? 0 : indent, y));
            y += row.height();
        }
        layout.endLayout();
        piece.Start = int(start);
        start = end;
    } while (start < text.size());
    laid.Pieces.resize(count);
    laid.Height = std::max(1, int(std::ceil(y)));
}

void TChatLogView::DropLayouts() {
    FLayouts.clear();
    FSpareLayouts.clear();
    FIndentWidth = -1;
}

// A line laid out goes to the spares, with its map entry; of a long
// line's pieces only the first stays, and its glyphs go (laying out
// another text makes them anew anyway).
void TChatLogView::SpareLayout(TLayouts::iterator entry) {
    TLayouts::node_type node = FLayouts.extract(entry);
    if (FSpareLayouts.size() >= kSpareLayouts)
        return;
    std::vector<std::unique_ptr<TPiece>>& pieces = node.mapped()->Pieces;
    pieces.resize(std::min<std::size_t>(pieces.size(), 1));
    if (!pieces.empty())
        pieces.front()->Layout.setText(QString());
    FSpareLayouts.push_back(std::move(node));
}

// Lines laid out for an earlier view go once they are well out of sight.
void TChatLogView::PruneLayouts(const std::vector<TPlaced>& placed) {
    if (!placed.empty() && FLayouts.size() <= 2 * placed.size() + 64)
        return;
    const qsizetype first = placed.empty() ? FEnd : FFirst + placed.front().Line;
    const qsizetype last = placed.empty() ? FEnd : FFirst + placed.back().Line;
    for (auto entry = FLayouts.begin(); entry != FLayouts.end();) {
        const auto next = std::next(entry);
        if (entry->first < first || entry->first > last)
            SpareLayout(entry);
        entry = next;
    }
}

// The range counts lines: its maximum is the first line of the last screen,
// the one from which every line to the end fits.
void TChatLogView::UpdateScrollRange() {
    // Showing or hiding the scroll bar resizes the viewport, which comes back
    // here. The new width gets one more pass; more would let a log on the
    // edge flip the bar forever.
    if (FUpdatingRange)
        return;
    FUpdatingRange = true;
    const qsizetype shown = ShownLines();
    for (int pass = 0; pass < 2; ++pass) {
        const QSize size = viewport()->size();
        const int available = size.height() - 2 * Margin();
        qsizetype first = shown;
        int used = 0;
        while (first > 0) {
            const int height = LineHeight(first - 1);
            if (used + height > available && first < shown)
                break;
            used += height;
            --first;
            if (used > available)
                break;
        }
        QScrollBar* bar = verticalScrollBar();
        bar->setRange(0, int(std::min<qsizetype>(first, INT_MAX)));
        bar->setPageStep(int(std::max<qsizetype>(1, shown - first)));
        if (viewport()->size() == size)
            break;
    }
    FUpdatingRange = false;
}

qsizetype TChatLogView::FirstVisibleLine() const {
    Settle();
    return verticalScrollBar()->value();
}

bool TChatLogView::ShowsEnd() const {
    Settle();
    return ShownLines() == 0 || verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

QRect TChatLogView::LineRect(qsizetype line) {
    for (const TPlaced& place : Placement())
        if (place.Line == line)
            return {0, place.Top, viewport()->width(), LineHeight(line)};
    return {};
}

QList<QRect> TChatLogView::RowRects(qsizetype line) {
    QList<QRect> rows;
    for (const TPlaced& place : Placement()) {
        if (place.Line != line)
            continue;
        const TLaidOut& laid = Layout(FFirst + line);
        for (const auto& piece : laid.Pieces)
            for (int i = 0; i < piece->Layout.lineCount(); ++i) {
                const QTextLine row = piece->Layout.lineAt(i);
                rows.append(row.naturalTextRect().translated(Margin(), place.Top).toAlignedRect());
            }
    }
    return rows;
}

// Where each line on screen goes. At the end of the log the last line sits
// at the bottom; anywhere else the first line shown sits at the top.
// Kept in a member that the next call fills again.
const std::vector<TChatLogView::TPlaced>& TChatLogView::Placement() {
    Settle();
    std::vector<TPlaced>& placed = FPlaced;
    placed.clear();
    const int height = viewport()->height();
    const QScrollBar* bar = verticalScrollBar();
    const qsizetype shown = ShownLines();
    if (shown == 0)
        return placed;
    if (bar->maximum() > 0 && bar->value() == bar->maximum()) {
        int bottom = height - Margin();
        for (qsizetype line = shown - 1; line >= 0 && bottom > 0; --line) {
            bottom -= LineHeight(line);
            placed.push_back({line, bottom});
        }
        std::reverse(placed.begin(), placed.end());
        return placed;
    }
    int top = Margin();
    for (qsizetype line = bar->value(); line < shown && top < height; ++line) {
        placed.push_back({line, top});
        top += LineHeight(line);
    }
    return placed;
}

void TChatLogView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.setFont(font());
    const std::vector<TPlaced>& placed = Placement();
    const auto [from, to] = std::minmax(FAnchor, FCursor);
    // The selection stays drawn in its active colours when the log loses
    // the focus: it is what the user is about to copy.
    QTextCharFormat selected;
    if (from != to) {
        selected.setBackground(palette().color(QPalette::Active, QPalette::Highlight));
        selected.setForeground(palette().color(QPalette::Active, QPalette::HighlightedText));
    }
    QList<QTextLayout::FormatRange> selections;
    for (const TPlaced& place : placed) {
        const qsizetype absolute = FFirst + place.Line;
        TLaidOut& laid = Layout(absolute);
        const QRect lineRect(0, place.Top, viewport()->width(), laid.Height);
        if (!lineRect.intersects(event->rect()))
            continue;
        int start = 0;
        int end = 0;
        if (from != to && from.Line <= absolute && absolute <= to.Line) {
            start = absolute == from.Line ? from.Column : 0;
            end = absolute == to.Line ? to.Column : laid.Length;
        }
        const QPointF origin(Margin(), place.Top);
        painter.setPen(LinePen(laid.Color));
        for (const auto& piece : laid.Pieces) {
            QTextLayout& layout = piece->Layout;
            // Pieces wholly above or below the region are skipped unseen.
            const QRectF bounds = layout.boundingRect().translated(origin);
            if (bounds.bottom() < event->rect().top() || bounds.top() > event->rect().bottom() + 1)
                continue;
            selections.clear();
            const int pieceStart = piece->Start;
            const int pieceLength = int(piece->Text.size());
            const int low = std::max(start, pieceStart) - pieceStart;
            const int high = std::min(end, pieceStart + pieceLength) - pieceStart;
            if (high > low)
                selections.append({low, high - low, selected});
            layout.draw(&painter, origin, selections, QRectF(event->rect()));
        }
    }
    PruneLayouts(placed);
}

void TChatLogView::resizeEvent(QResizeEvent* event) {
    const bool atEnd = ShowsEnd();
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
    if (atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TChatLogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        Settle();
        DropLayouts();
        UpdateScrollRange();
        viewport()->update();
    }
}

void TChatLogView::scrollContentsBy(int, int) {
    // Scrolled while a frame waits: its rounds count as shown before the
    // scroll, which stays.
    if (FFramePending && !FShowingFrame)
        ShowFrame(false);
    viewport()->update();
}

TChatLogView::TPos TChatLogView::HitTest(const QPoint& point) {
    const std::vector<TPlaced>& placed = Placement();
    if (placed.empty())
        return {};
    if (point.y() < placed.front().Top)
        return {FFirst + placed.front().Line, 0};
    for (const TPlaced& place : placed) {
        const qsizetype absolute = FFirst + place.Line;
        TLaidOut& laid = Layout(absolute);
        const int y = point.y() - place.Top;
        if (y >= laid.Height)
            continue;
        // The row under the point, or the last row of the line.
        for (std::size_t i = 0; i < laid.Pieces.size(); ++i) {
            const QTextLayout& piece = laid.Pieces[i]->Layout;
            const bool lastPiece = i + 1 == laid.Pieces.size();
            for (int r = 0; r < piece.lineCount(); ++r) {
                const QTextLine row = piece.lineAt(r);
                if (y < row.y() + row.height() || (lastPiece && r == piece.lineCount() - 1))
                    return {absolute, laid.Pieces[i]->Start + row.xToCursor(point.x() - Margin())};
            }
        }
        return {absolute, 0};
    }
    const qsizetype last = FFirst + placed.back().Line;
    return {last, Layout(last).Length};
}

void TChatLogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const TPos pos = HitTest(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier) || FAnchor.Line < 0)
        FAnchor = pos;
    FCursor = pos;
    FSelecting = true;
    viewport()->update();
    emit SelectionChanged();
}

void TChatLogView::mouseMoveEvent(QMouseEvent* event) {
    if (!FSelecting)
        return;
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls, so a selection can reach beyond the view.
    QScrollBar* bar = verticalScrollBar();
    if (point.y() < 0)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() > viewport()->height())
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    FCursor = HitTest(point);
    viewport()->update();
    emit SelectionChanged();
}

void TChatLogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    FSelecting = false;
}

// A double click selects the word under the mouse: the run without a blank
// around it, so that a link comes whole.
void TChatLogView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const TPos pos = HitTest(event->position().toPoint());
    if (pos.Line < 0)
        return;
    const QString text = Decoded(pos.Line);
    int start = std::min(pos.Column, int(text.size()));
    int end = start;
    while (start > 0 && !text[start - 1].isSpace())
        --start;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    FAnchor = {pos.Line, start};
    FCursor = {pos.Line, end};
    FSelecting = false;
    viewport()->update();
    emit SelectionChanged();
}

bool TChatLogView::HasSelection() const {
    return FAnchor.Line >= 0 && FAnchor != FCursor;
}

QString TChatLogView::SelectedText() const {
    if (!HasSelection())
        return {};
    const auto [from, to] = std::minmax(FAnchor, FCursor);
    QString result;
    for (qsizetype line = from.Line; line <= to.Line; ++line) {
        const QString text = Decoded(line);
        const qsizetype start = line == from.Line ? from.Column : 0;
        const qsizetype end = line == to.Line ? to.Column : text.size();
        if (line > from.Line)
            result += QLatin1Char('\n');
        result += QStringView(text).mid(start, std::max<qsizetype>(0, end - start));
    }
    return result;
}

void TChatLogView::SelectAll() {
    if (ShownLines() == 0)
        return;
    FAnchor = {FFirst, 0};
    FCursor = {FShownEnd - 1, int(Decoded(FShownEnd - 1).size())};
    viewport()->update();
    emit SelectionChanged();
}

void TChatLogView::ClearSelection() {
    const bool had = HasSelection();
    FAnchor = {};
    FCursor = {};
    FSelecting = false;
    viewport()->update();
    if (had)
        emit SelectionChanged();
}

void TChatLogView::Copy() const {
    if (HasSelection())
        QApplication::clipboard()->setText(SelectedText());
}

QMenu* TChatLogView::CreateContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* copy = menu->addAction(QStringLiteral("Kopieren"), this, &TChatLogView::Copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(HasSelection());
    return menu;
}

void TChatLogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TChatLogView::keyPressEvent(QKeyEvent* event) {
    Settle();
    QScrollBar* bar = verticalScrollBar();
    if (event->matches(QKeySequence::Copy)) {
        Copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    } else if (event->matches(QKeySequence::MoveToPreviousPage)) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (event->matches(QKeySequence::MoveToNextPage)) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else if (event->matches(QKeySequence::MoveToPreviousLine)) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (event->matches(QKeySequence::MoveToNextLine)) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

bool TChatLogView::SelectionRange(TPlace& start, TPlace& end) const {
    if (!HasSelection())
        return false;
    const auto [from, to] = std::minmax(FAnchor, FCursor);
    start = {from.Line - FFirst, from.Column};
    end = {to.Line - FFirst, to.Column};
    return true;
}

void TChatLogView::Select(TPlace anchor, TPlace cursor) {
    if (ShownLines() == 0)
        return;
    const auto inside = [this](TPlace place) {
        const qsizetype line = std::clamp<qsizetype>(place.Line, 0, ShownLines() - 1);
        return TPos{FFirst + line, std::clamp(place.Column, 0, LineLength(line))};
    };
    FAnchor = inside(anchor);
    FCursor = inside(cursor);
    FSelecting = false;
    viewport()->update();
    emit SelectionChanged();
}

QRect TChatLogView::CharacterRect(TPlace place) {
    for (const TPlaced& placed : Placement()) {
        if (placed.Line != place.Line)
            continue;
        const TLaidOut& laid = Layout(FFirst + place.Line);
        const int column = std::clamp(place.Column, 0, laid.Length);
        // The piece that holds the column: the last that starts at or before it.
        const auto after = std::upper_bound(
            laid.Pieces.begin(), laid.Pieces.end(), column,
            [](int at, const std::unique_ptr<TPiece>& piece) { return at < piece->Start; });
        const std::size_t index =
            std::size_t(std::max<std::ptrdiff_t>(after - laid.Pieces.begin(), 1)) - 1;
        const QTextLayout& piece = laid.Pieces[index]->Layout;
        const int inPiece = column - laid.Pieces[index]->Start;
        const QTextLine row = piece.lineForTextPosition(inPiece);
        if (!row.isValid())
            return {};
        const qreal left = row.cursorToX(inPiece);
        const qreal right = inPiece < piece.text().size() ? row.cursorToX(inPiece + 1) : left + 1;
        return QRectF(Margin() + std::min(left, right), placed.Top + row.y(),
                      std::max<qreal>(std::abs(right - left), 1), row.height())
            .toAlignedRect();
    }
    return {};
}

TChatLogView::TPlace TChatLogView::PlaceAt(const QPoint& point) {
    const TPos pos = HitTest(point);
    return {pos.Line < 0 ? -1 : pos.Line - FFirst, pos.Column};
}

void TChatLogView::ShowLine(qsizetype line) {
    Settle();
    verticalScrollBar()->setValue(int(std::clamp<qsizetype>(line, 0, INT_MAX)));
}
