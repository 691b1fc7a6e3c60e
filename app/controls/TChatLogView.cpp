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
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const std::array<QColor, 6> kLineColors = {
    QColor(0x00, 0x00, 0x00), // any other category
    QColor(0x80, 0x80, 0x00), // PELBO
    QColor(0x00, 0x80, 0x00), // WHISPER
    QColor(0x80, 0x80, 0x80), // CHANNEL, JOIN, LEAVE, EMOTE
    QColor(0xFF, 0x00, 0x00), // ERROR
    QColor(0x00, 0x00, 0x80), // INFO
};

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

// Freed memory goes back to the system, not only to the allocator.
void GiveBackMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

TChatLogView::TChatLogView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(1);
    TChatLogAccessible::Install();
}

TChatLogView::~TChatLogView() = default;

QColor TChatLogView::Color(int index) {
    return kLineColors.at(std::size_t(index));
}

int TChatLogView::ColorCount() {
    return int(kLineColors.size());
}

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
    const TLine& line = Record(absolute);
    if (line.Flags & kWide)
        return FWide.at(absolute);
    if (line.Flags & kStamped) {
        const TStamp& stamp = StampOf(absolute);
        return TextCodec::FromBytes({stamp.Bytes, stamp.Length}) +
               TextCodec::FromBytes(Bytes(absolute));
    }
    return TextCodec::FromBytes(Bytes(absolute));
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
    chunk.Bytes.reset(bytes);
    chunk.Capacity = capacity;
    chunk.FirstLine = FEnd;
}

// A record for a new line with room for its bytes at the end of the newest
// buffer, and its prefix: a time stamp is kept once for all the lines of its
// second; any other prefix goes into the line's bytes at out.
TChatLogView::TLine& TChatLogView::NewLine(QStringView prefix, std::size_t textSize, int color,
                                           char*& out) {
    // A write drops the selection, as in the edit the log stands for.
    if (FAnchor.Line >= 0 || FSelecting)
        ClearSelection();
    const std::size_t most = std::size_t(prefix.size()) + textSize;
    if (FChunks.empty() || FChunks.back().Capacity - FChunks.back().Size < most)
        StartChunk(most);
    if ((FEnd - FPageOrigin) / kPageLines >= qsizetype(FPages.size()))
        FPages.push_back(std::make_unique_for_overwrite<TLine[]>(std::size_t(kPageLines)));
    TChunk& chunk = FChunks.back();
    TLine& line = Record(FEnd);
    line.Start = quint32(chunk.Size);
    line.PrefixLength = quint16(std::min<qsizetype>(prefix.size(), 0xFFFF));
    line.Color = quint8(std::clamp(color, 0, ColorCount() - 1));
    line.Flags = 0;
    out = chunk.Bytes.get() + chunk.Size;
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
    TChunk& chunk = FChunks.back();
    const std::size_t length = std::size_t(out - (chunk.Bytes.get() + chunk.Size));
    chunk.Size += length;
    FKeptBytes += qsizetype(length);
    ++FEnd;
    while (LineCount() > std::max<qsizetype>(1, FLineLimit) ||
           (FKeptBytes > FByteLimit && LineCount() > 1))
        DropOldest();
}

void TChatLogView::AppendLine(QStringView prefix, QStringView text, int color) {
    char* out = nullptr;
    TLine& line = NewLine(prefix, std::size_t(text.size()), color, out);
    if ((line.Flags & kWide) || !EncodeNarrow(text, out))
        WideLine(line, prefix, text, out);
    EndLine(out);
}

void TChatLogView::AppendLine(QStringView prefix, std::string_view text, int color) {
    char* out = nullptr;
    TLine& line = NewLine(prefix, text.size(), color, out);
    if (line.Flags & kWide) {
        WideLine(line, prefix, TextCodec::FromBytes(text), out);
    } else {
        // The bytes as they are, line breaks as blanks.
        std::memcpy(out, text.data(), text.size());
        for (const char breaking : {'\n', '\r'}) {
            for (char* at = out; (at = static_cast<char*>(std::memchr(
                                      at, breaking, std::size_t(out + text.size() - at))));)
                *at++ = ' ';
        }
        out += text.size();
    }
    EndLine(out);
}

void TChatLogView::DropOldest() {
    FKeptBytes -= qsizetype(Bytes(FFirst).size());
    if (Record(FFirst).Flags & kWide)
        FWide.erase(FFirst);
    FLayouts.erase(FFirst);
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
    UpdateScrollRange();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
    emit LinesShown(first, ShownLines() - first);
}

void TChatLogView::Clear() {
    emit AboutToClear();
    FChunks = std::deque<TChunk>();
    FPages = std::deque<std::unique_ptr<TLine[]>>();
    FWide = std::unordered_map<qsizetype, QString>();
    FStamps = std::deque<TStamp>();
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

int TChatLogView::LineColor(qsizetype line) const {
    return Record(FFirst + line).Color;
}

int TChatLogView::TextWidth() const {
    return std::max(1, viewport()->width() - 2 * Margin());
}

// Rows that continue a line start right of where lines start: by the width
// of the time stamp where the line has one, else by a few pixels.
int TChatLogView::Indent(QStringView prefix) const {
    const int few = std::max(6, fontMetrics().averageCharWidth());
    const int indent =
        prefix.isEmpty() ? few : std::max(few, fontMetrics().horizontalAdvance(prefix.toString()));
    return std::min(indent, TextWidth() / 2);
}

TChatLogView::TLaidOut& TChatLogView::Layout(qsizetype absolute) {
    if (FLayoutWidth != TextWidth()) {
        FLayouts.clear();
        FLayoutWidth = TextWidth();
    }
    std::unique_ptr<TLaidOut>& slot = FLayouts[absolute];
    if (slot)
        return *slot;
    slot = std::make_unique<TLaidOut>();
    TLaidOut& laid = *slot;
    // Plain text only: whatever a server sends is shown as it stands.
    QString text = Decoded(absolute);
    const QFont layoutFont = ShowControls(text) ? WithControlPictures(font()) : font();
    const int prefix = std::min<int>(Record(absolute).PrefixLength, int(text.size()));
    const int indent = Indent(QStringView(text).left(prefix));
    laid.Length = int(text.size());
    qreal y = 0;
    qsizetype start = 0;
    do {
        const qsizetype end = PieceEnd(text, start);
        const QStringView piece = QStringView(text).mid(start, end - start);
        auto layout = std::make_unique<QTextLayout>(piece.toString(), layoutFont);
        QTextOption option;
        option.setWrapMode(HasLongRun(piece) ? QTextOption::WrapAnywhere
                                             : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        QList<QTextLayout::FormatRange> formats;
        QTextLayout::FormatRange range;
        if (start < prefix) {
            range.start = 0;
            range.length = int(std::min<qsizetype>(prefix, end) - start);
            range.format.setForeground(kLineColors[0]);
            formats.append(range);
        }
        range.start = int(std::max<qsizetype>(prefix, start) - start);
        range.length = int(end - start) - range.start;
        range.format.setForeground(Color(Record(absolute).Color));
        if (range.length > 0)
            formats.append(range);
        layout->setFormats(formats);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
            const bool first = start == 0 && row.lineNumber() == 0;
            row.setLineWidth(first ? FLayoutWidth : FLayoutWidth - indent);
            row.setPosition(QPointF(first ? 0 : indent, y));
            y += row.height();
        }
        layout->endLayout();
        laid.Starts.push_back(int(start));
        laid.Pieces.push_back(std::move(layout));
        start = end;
    } while (start < text.size());
    laid.Height = std::max(1, int(std::ceil(y)));
    return laid;
}

void TChatLogView::DropLayouts() {
    FLayouts.clear();
}

// Lines laid out for an earlier view go once they are well out of sight.
void TChatLogView::PruneLayouts(const std::vector<TPlaced>& placed) {
    if (placed.empty()) {
        FLayouts.clear();
        return;
    }
    if (FLayouts.size() <= 2 * placed.size() + 64)
        return;
    const qsizetype first = FFirst + placed.front().Line;
    const qsizetype last = FFirst + placed.back().Line;
    std::erase_if(FLayouts,
                  [&](const auto& entry) { return entry.first < first || entry.first > last; });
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
    return verticalScrollBar()->value();
}

bool TChatLogView::ShowsEnd() const {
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
            for (int i = 0; i < piece->lineCount(); ++i) {
                const QTextLine row = piece->lineAt(i);
                rows.append(row.naturalTextRect().translated(Margin(), place.Top).toAlignedRect());
            }
    }
    return rows;
}

// Where each line on screen goes. At the end of the log the last line sits
// at the bottom; anywhere else the first line shown sits at the top.
std::vector<TChatLogView::TPlaced> TChatLogView::Placement() {
    std::vector<TPlaced> placed;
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
    const std::vector<TPlaced> placed = Placement();
    const auto [from, to] = std::minmax(FAnchor, FCursor);
    // The selection stays drawn in its active colours when the log loses
    // the focus: it is what the user is about to copy.
    QTextCharFormat selected;
    selected.setBackground(palette().color(QPalette::Active, QPalette::Highlight));
    selected.setForeground(palette().color(QPalette::Active, QPalette::HighlightedText));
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
        for (std::size_t i = 0; i < laid.Pieces.size(); ++i) {
            QTextLayout& piece = *laid.Pieces[i];
            // Pieces wholly above or below the region are skipped unseen.
            const QRectF bounds = piece.boundingRect().translated(origin);
            if (bounds.bottom() < event->rect().top() || bounds.top() > event->rect().bottom() + 1)
                continue;
            QList<QTextLayout::FormatRange> selections;
            const int pieceStart = laid.Starts[i];
            const int pieceLength = int(piece.text().size());
            const int low = std::max(start, pieceStart) - pieceStart;
            const int high = std::min(end, pieceStart + pieceLength) - pieceStart;
            if (high > low)
                selections.append({low, high - low, selected});
            piece.draw(&painter, origin, selections, QRectF(event->rect()));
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
        DropLayouts();
        UpdateScrollRange();
        viewport()->update();
    }
}

void TChatLogView::scrollContentsBy(int, int) {
    viewport()->update();
}

TChatLogView::TPos TChatLogView::HitTest(const QPoint& point) {
    const std::vector<TPlaced> placed = Placement();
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
            const QTextLayout& piece = *laid.Pieces[i];
            const bool lastPiece = i + 1 == laid.Pieces.size();
            for (int r = 0; r < piece.lineCount(); ++r) {
                const QTextLine row = piece.lineAt(r);
                if (y < row.y() + row.height() || (lastPiece && r == piece.lineCount() - 1))
                    return {absolute, laid.Starts[i] + row.xToCursor(point.x() - Margin())};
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
        const auto after = std::upper_bound(laid.Starts.begin(), laid.Starts.end(), column);
        const std::size_t index =
            std::size_t(std::max<std::ptrdiff_t>(after - laid.Starts.begin(), 1)) - 1;
        const QTextLayout& piece = *laid.Pieces[index];
        const int inPiece = column - laid.Starts[index];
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
    verticalScrollBar()->setValue(int(std::clamp<qsizetype>(line, 0, INT_MAX)));
}
