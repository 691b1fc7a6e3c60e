#include "TChatLogLayouts.h"

#include "LineColors.h"
#include "TChatLogStore.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QTextOption>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// Laid out lines kept for reuse once out of view: more than a tall window
// shows, so that a flood's frames take theirs from here.
constexpr std::size_t kSpareLayouts = 512;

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

} // namespace

TChatLogLayouts::TChatLogLayouts(const TChatLogStore& store, const QWidget& widget)
    : FStore(store), FWidget(widget) {}

TChatLogLayouts::~TChatLogLayouts() = default;

TChatLogLayouts::TLaidOut& TChatLogLayouts::At(qsizetype absolute, int width) {
    if (FLayoutWidth != width) {
        for (auto entry = FLayouts.begin(); entry != FLayouts.end();)
            SpareEntry(entry++);
        FLayoutWidth = width;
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

const QList<QTextLayout::FormatRange>& TChatLogLayouts::PrefixFormats(int length) {
    if (FPrefixFormats.isEmpty() || FPrefixFormats.constFirst().length != length) {
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = length;
        range.format.setForeground(LineColorValue(TLineColor::Black));
        FPrefixFormats = {range};
    }
    return FPrefixFormats;
}

// Rows that continue a line start right of where lines start: by the width
// of the time stamp where the line has one, else by a few pixels.
int TChatLogLayouts::Indent(QStringView prefix) {
    // Measured once for each prefix: the lines of a second share theirs.
    if (FIndentWidth < 0 || prefix != FIndentPrefix) {
        FIndentPrefix = prefix.toString();
        const QFontMetrics metrics = FWidget.fontMetrics();
        const int few = std::max(6, metrics.averageCharWidth());
        FIndentWidth =
            prefix.isEmpty() ? few : std::max(few, metrics.horizontalAdvance(FIndentPrefix));
    }
    return std::min(FIndentWidth, FLayoutWidth / 2);
}

// Lays out a line in laid, whose layouts are reused: the prefix is black
// by its format, the message takes the painter's pen of its colour.
void TChatLogLayouts::LayOut(qsizetype absolute, TLaidOut& laid) {
    // Plain text only: whatever a server sends is shown as it stands.
    const qsizetype line = absolute - FStore.FirstLineNumber();
    QString& text = FDecoded;
    FStore.LineTextInto(line, text);
    const QFont font = FWidget.font();
    const QFont layoutFont = ShowControls(text) ? WithControlPictures(font) : font;
    const int prefix = std::min<int>(FStore.PrefixLength(line), int(text.size()));
    const int indent = Indent(QStringView(text).left(prefix));
    laid.Length = int(text.size());
    laid.Color = FStore.LineColor(line);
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

void TChatLogLayouts::Drop() {
    FLayouts.clear();
    FSpareLayouts.clear();
    FIndentWidth = -1;
}

void TChatLogLayouts::Spare(qsizetype absolute) {
    if (const auto laid = FLayouts.find(absolute); laid != FLayouts.end())
        SpareEntry(laid);
}

// A line laid out goes to the spares, with its map entry; of a long
// line's pieces only the first stays, and its glyphs go (laying out
// another text makes them anew anyway).
void TChatLogLayouts::SpareEntry(TLayouts::iterator entry) {
    TLayouts::node_type node = FLayouts.extract(entry);
    if (FSpareLayouts.size() >= kSpareLayouts)
        return;
    std::vector<std::unique_ptr<TPiece>>& pieces = node.mapped()->Pieces;
    pieces.resize(std::min<std::size_t>(pieces.size(), 1));
    if (!pieces.empty())
        pieces.front()->Layout.setText(QString());
    FSpareLayouts.push_back(std::move(node));
}

void TChatLogLayouts::Prune(qsizetype first, qsizetype last, std::size_t shown) {
    if (shown > 0 && FLayouts.size() <= 2 * shown + 64)
        return;
    for (auto entry = FLayouts.begin(); entry != FLayouts.end();) {
        const auto next = std::next(entry);
        if (entry->first < first || entry->first > last)
            SpareEntry(entry);
        entry = next;
    }
}
