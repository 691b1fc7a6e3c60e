/*
 * Shows a log of coloured text lines, painted straight onto the viewport of a scroll area.
 * AppendLine copies text into large chunks and records where each line lies; nothing shows until
 * EndRound raises FShownLines to the stored count and scrolls to the end. Layout wraps a line on
 * demand and keeps the result in FLayouts, and Placement says which lines stand where; painting
 * and hit testing rest on both. The scroll bar counts log lines, not pixels. The selection runs
 * between FAnchor and FCursor, which may stand in either order.
 */
#include "TChatLogView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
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

namespace {

// A line's colour index is its position in this table. Entry 0 also colours the prefix of every
// line, whatever the line's own colour.
const std::array<QColor, 6> kLineColors = {
    QColor(0x00, 0x00, 0x00), // any other category
    QColor(0x80, 0x80, 0x00), // PELBO
    QColor(0x00, 0x80, 0x00), // WHISPER
    QColor(0x80, 0x80, 0x80), // CHANNEL, JOIN, LEAVE, EMOTE
    QColor(0xFF, 0x00, 0x00), // ERROR
    QColor(0x00, 0x00, 0x80), // INFO
};

// Text goes into buffers of this many characters; a longer line gets a
// buffer of its own size, so that a line never spans two.
constexpr std::size_t kChunkChars = std::size_t(1) << 20;

// Characters that would start a new line in a layout.
bool BreaksLine(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// QTextLayout's word wrap scans an unbreakable run to its end for every
// row it fills, which is quadratic in the run's length: a 1 MiB line from a
// server would hold the window for a minute. A line with such a run wraps
// anywhere instead, which is linear; ordinary lines keep their word wrap.
constexpr qsizetype kLongRun = 1024;

// Blanks and hyphens set the count back to zero. A run of exactly 1024 characters still counts as
// ordinary; the 1025th settles the answer and the rest is not read.
bool HasLongRun(const QString& text) {
    qsizetype run = 0;
    for (QChar ch : text) {
        if (ch.isSpace() || ch == QLatin1Char('-'))
            run = 0;
        else if (++run > kLongRun)
            return true;
    }
    return false;
}

} // namespace

TChatLogView::TChatLogView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent fills the background itself, so filling it beforehand would be wasted work.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(1);
}

TChatLogView::~TChatLogView() = default;

QColor TChatLogView::Color(int index) {
    // at() throws for an index outside the table; AppendLine clamps what it stores, so stored
    // colours are always in range.
    return kLineColors.at(std::size_t(index));
}

int TChatLogView::ColorCount() {
    return int(kLineColors.size());
}

// Stores one line, prefix first, without showing it. A colour outside the table is clamped to its
// nearest end: -1 becomes 0 and 9 becomes 5.
void TChatLogView::AppendLine(QStringView prefix, QStringView text, int color) {
    const std::size_t length = std::size_t(prefix.size() + text.size());
    // A chunk is filled only up to its capacity, since growing it would copy the whole buffer and
    // move the text under views from LineView. With a capacity of 1048576 and 1048000 used, 576
    // characters are left, so a line of 600 opens a new chunk.
    if (FChunks.empty() || FChunks.back().capacity() - FChunks.back().size() < length) {
        FChunks.emplace_back();
        FChunks.back().reserve(std::max(kChunkChars, length));
    }
    std::u16string& chunk = FChunks.back();
    TLine line;
    line.Chunk = quint32(FChunks.size() - 1);
    line.Start = quint32(chunk.size());
    line.Length = quint32(length);
    // A prefix beyond 65535 characters is stored whole but counted as 65535; what is over is drawn
    // in the line's colour.
    line.PrefixLength = quint16(std::min<qsizetype>(prefix.size(), 0xFFFF));
    line.Color = quint8(std::clamp(color, 0, ColorCount() - 1));
    for (QStringView part : {prefix, text})
        chunk.append(reinterpret_cast<const char16_t*>(part.utf16()), std::size_t(part.size()));
    // Only the part just added is searched. Each character is replaced by exactly one blank, so
    // Length and PrefixLength stay right.
    std::replace_if(chunk.begin() + line.Start, chunk.end(), BreaksLine, u' ');
    FLines.push_back(line);
}

// Shows all lines added since the last round at once, so a burst of them costs one range
// calculation and one repaint. With nothing new the scroll position is left alone; otherwise the
// view jumps to the end, even if the user had scrolled up.
void TChatLogView::EndRound() {
    if (FShownLines == LineCount())
        return;
    FShownLines = LineCount();
    ++FRounds;
    UpdateScrollRange();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

// Layouts and selection refer to lines by number, and new lines count from 0 again, so both must
// go together with the text.
void TChatLogView::Clear() {
    FChunks = {};
    FLines = {};
    FShownLines = 0;
    DropLayouts();
    ClearSelection();
    UpdateScrollRange();
    viewport()->update();
}

// The view points into the chunk without copying, so it must not be kept beyond Clear. A line
// number out of range, negative ones included, throws.
QStringView TChatLogView::LineView(qsizetype line) const {
    const TLine& l = FLines.at(std::size_t(line));
    const std::u16string& chunk = FChunks[l.Chunk];
    return QStringView(chunk.data() + l.Start, qsizetype(l.Length));
}

int TChatLogView::PrefixLength(qsizetype line) const {
    return FLines.at(std::size_t(line)).PrefixLength;
}

int TChatLogView::LineColor(qsizetype line) const {
    return FLines.at(std::size_t(line)).Color;
}

int TChatLogView::TextWidth() const {
    // At least one pixel, so that a viewport narrower than its margins still gives a usable wrap
    // width.
    return std::max(1, viewport()->width() - 2 * Margin());
}

// Returns the wrapped line, building it at first use. All kept layouts belong to one text width,
// so a change of width discards them all. The reference lasts until the layout is dropped, by a
// new width, DropLayouts or PruneLayouts.
QTextLayout& TChatLogView::Layout(qsizetype line) {
    if (FLayoutWidth != TextWidth()) {
        FLayouts.clear();
        FLayoutWidth = TextWidth();
    }
    std::unique_ptr<QTextLayout>& slot = FLayouts[line];
    if (slot)
        return *slot;
    // Plain text only: whatever a server sends is shown as it stands.
    slot = std::make_unique<QTextLayout>(LineView(line).toString(), font());
    QTextOption option;
    option.setWrapMode(HasLongRun(slot->text()) ? QTextOption::WrapAnywhere
                                                : QTextOption::WrapAtWordBoundaryOrAnywhere);
    slot->setTextOption(option);
    const int prefix = PrefixLength(line);
    const int length = int(slot->text().size());
    QList<QTextLayout::FormatRange> formats;
    QTextLayout::FormatRange range;
    // The formats cover the line without a gap: with a prefix of 8 in a line of 20, the first
    // range is 0 to 8 and the second starts at 8 with length 12.
    if (prefix > 0) {
        range.start = 0;
        range.length = prefix;
        range.format.setForeground(kLineColors[0]);
        formats.append(range);
    }
    range.start = prefix;
    range.length = length - prefix;
    range.format.setForeground(Color(LineColor(line)));
    formats.append(range);
    slot->setFormats(formats);
    // Without this the layout would discard most of its shaping results at endLayout and work them
    // out again for each drawing.
    slot->setCacheEnabled(true);
    slot->beginLayout();
    qreal y = 0;
    for (QTextLine textLine = slot->createLine(); textLine.isValid();
         textLine = slot->createLine()) {
        // The width decides how much text this row takes, so it must be set before the height is
        // read and before the next row is created.
        textLine.setLineWidth(FLayoutWidth);
        textLine.setPosition(QPointF(0, y));
        y += textLine.height();
    }
    slot->endLayout();
    return *slot;
}

// Rounded up to whole pixels and never zero: lines without height would keep the loops in
// Placement from ever filling the view.
int TChatLogView::LineHeightOf(const QTextLayout& layout) {
    const int height = int(std::ceil(layout.boundingRect().height()));
    return std::max(height, 1);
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
    // Some slack saves laying out lines again on short scrolls: with 30 lines placed, up to 124
    // layouts stay. Beyond that, all outside the placed lines go.
    if (FLayouts.size() <= 2 * placed.size() + 64)
        return;
    const qsizetype first = placed.front().Line;
    const qsizetype last = placed.back().Line;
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
    for (int pass = 0; pass < 2; ++pass) {
        const QSize size = viewport()->size();
        const int available = size.height() - 2 * Margin();
        qsizetype first = FShownLines;
        int used = 0;
        while (first > 0) {
            const int height = LineHeight(first - 1);
            if (used + height > available && first < FShownLines)
                break;
            used += height;
            --first;
            // Only true when the last line alone is taller than the view.
            if (used > available)
                break;
        }
        QScrollBar* bar = verticalScrollBar();
        bar->setRange(0, int(std::min<qsizetype>(first, INT_MAX)));
        bar->setPageStep(int(std::max<qsizetype>(1, FShownLines - first)));
        if (viewport()->size() == size)
            break;
    }
    FUpdatingRange = false;
}

qsizetype TChatLogView::FirstVisibleLine() const {
    // At the end of the log a cut-off line may stand above this one, because Placement fills the
    // view from the bottom.
    return verticalScrollBar()->value();
}

bool TChatLogView::ShowsEnd() const {
    return FShownLines == 0 || verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

// Empty for a line that is not on screen. The top can be negative where the line is cut off above.
QRect TChatLogView::LineRect(qsizetype line) {
    for (const TPlaced& place : Placement())
        if (place.Line == line)
            return {0, place.Top, viewport()->width(), LineHeight(line)};
    return {};
}

// Where each line on screen goes. At the end of the log the last line sits
// at the bottom; anywhere else the first line shown sits at the top.
std::vector<TChatLogView::TPlaced> TChatLogView::Placement() {
    std::vector<TPlaced> placed;
    const int height = viewport()->height();
    const QScrollBar* bar = verticalScrollBar();
    if (FShownLines == 0)
        return placed;
    // A maximum of 0 means there is nothing to scroll, and the lines then start at the top.
    // Otherwise they are stacked upwards: from a bottom of 100 with lines of 40, the tops are 60,
    // 20 and -20, the last one partly hidden.
    if (bar->maximum() > 0 && bar->value() == bar->maximum()) {
        int bottom = height - Margin();
        for (qsizetype line = FShownLines - 1; line >= 0 && bottom > 0; --line) {
            bottom -= LineHeight(line);
            placed.push_back({line, bottom});
        }
        std::reverse(placed.begin(), placed.end());
        return placed;
    }
    int top = Margin();
    for (qsizetype line = bar->value(); line < FShownLines && top < height; ++line) {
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
    // Dragging upwards leaves the cursor before the anchor, so the two are sorted first.
    const auto [from, to] = std::minmax(FAnchor, FCursor);
    // The selection stays drawn in its active colours when the log loses
    // the focus: it is what the user is about to copy.
    QTextCharFormat selected;
    selected.setBackground(palette().color(QPalette::Active, QPalette::Highlight));
    selected.setForeground(palette().color(QPalette::Active, QPalette::HighlightedText));
    for (const TPlaced& place : placed) {
        QTextLayout& layout = Layout(place.Line);
        const QRect lineRect(0, place.Top, viewport()->width(), LineHeightOf(layout));
        if (!lineRect.intersects(event->rect()))
            continue;
        QList<QTextLayout::FormatRange> selections;
        if (from != to && from.Line <= place.Line && place.Line <= to.Line) {
            const int start = place.Line == from.Line ? from.Column : 0;
            const int end = place.Line == to.Line ? to.Column : int(layout.text().size());
            if (end > start)
                selections.append({start, end - start, selected});
        }
        layout.draw(&painter, QPointF(Margin(), place.Top), selections, QRectF(event->rect()));
    }
    // Pruning waits until the drawing is done, since it destroys layouts.
    PruneLayouts(placed);
}

void TChatLogView::resizeEvent(QResizeEvent* event) {
    // Asked before the range is recalculated, because a new maximum would make a view at the end
    // look scrolled up.
    const bool atEnd = ShowsEnd();
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
    if (atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TChatLogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A layout keeps the font it was built with, and the width check in Layout would not
        // notice the change.
        DropLayouts();
        UpdateScrollRange();
        viewport()->update();
    }
}

// Lines differ in height, so a step of the bar matches no fixed pixel distance to shift by;
// everything is drawn anew.
void TChatLogView::scrollContentsBy(int, int) {
    viewport()->update();
}

// Turns a viewport point into a line and column. Points above the first line give its start,
// points below the last give its end, and an empty log gives a default position, which callers
// recognise by its negative line.
TChatLogView::TPos TChatLogView::HitTest(const QPoint& point) {
    const std::vector<TPlaced> placed = Placement();
    if (placed.empty())
        return {};
    if (point.y() < placed.front().Top)
        return {placed.front().Line, 0};
    for (const TPlaced& place : placed) {
        QTextLayout& layout = Layout(place.Line);
        const int y = point.y() - place.Top;
        if (y >= LineHeightOf(layout))
            continue;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine textLine = layout.lineAt(i);
            // The last row also takes the fraction of a pixel that LineHeightOf added by rounding
            // up.
            if (y < textLine.y() + textLine.height() || i == layout.lineCount() - 1)
                return {place.Line, textLine.xToCursor(point.x() - Margin())};
        }
        return {place.Line, 0};
    }
    return {placed.back().Line, int(LineView(placed.back().Line).size())};
}

void TChatLogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const TPos pos = HitTest(event->position().toPoint());
    // With Shift held the old anchor stays and the selection is extended to the click, unless
    // there is no anchor yet.
    if (!(event->modifiers() & Qt::ShiftModifier) || FAnchor.Line < 0)
        FAnchor = pos;
    FCursor = pos;
    FSelecting = true;
    viewport()->update();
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
    // Looked up after the scrolling, so that the cursor reaches the line that has just come into
    // view.
    FCursor = HitTest(point);
    viewport()->update();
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
    const QStringView text = LineView(pos.Line);
    // In "a bcd e" a hit at column 3 grows to columns 2 to 5, which is "bcd". Between two blanks
    // both ends stay put and nothing is selected.
    int start = std::min(pos.Column, int(text.size()));
    int end = start;
    while (start > 0 && !text[start - 1].isSpace())
        --start;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    FAnchor = {pos.Line, start};
    FCursor = {pos.Line, end};
    // The button is still down; without this, a slight movement before its release would change
    // the word selection.
    FSelecting = false;
    viewport()->update();
}

bool TChatLogView::HasSelection() const {
    return FAnchor.Line >= 0 && FAnchor != FCursor;
}

// Line breaks appear only between log lines, not where a long line wraps on screen.
QString TChatLogView::SelectedText() const {
    if (!HasSelection())
        return {};
    const auto [from, to] = std::minmax(FAnchor, FCursor);
    QString result;
    for (qsizetype line = from.Line; line <= to.Line; ++line) {
        const QStringView text = LineView(line);
        const qsizetype start = line == from.Line ? from.Column : 0;
        const qsizetype end = line == to.Line ? to.Column : text.size();
        if (line > from.Line)
            result += QLatin1Char('\n');
        result += text.mid(start, std::max<qsizetype>(0, end - start));
    }
    return result;
}

// Takes in only the lines already shown; those waiting for EndRound stay out.
void TChatLogView::SelectAll() {
    if (FShownLines == 0)
        return;
    FAnchor = {0, 0};
    FCursor = {FShownLines - 1, int(LineView(FShownLines - 1).size())};
    viewport()->update();
}

void TChatLogView::ClearSelection() {
    FAnchor = {};
    FCursor = {};
    FSelecting = false;
    viewport()->update();
}

// Without a selection the clipboard keeps what it holds.
void TChatLogView::Copy() const {
    if (HasSelection())
        QApplication::clipboard()->setText(SelectedText());
}

// Whether copying is possible is settled here, so a menu has to be created afresh each time it is
// shown.
QMenu* TChatLogView::CreateContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* copy = menu->addAction(QStringLiteral("Kopieren"), this, &TChatLogView::Copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(HasSelection());
    return menu;
}

void TChatLogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu(this);
    // popup returns at once, so the menu must outlive this call; it deletes itself on closing
    // instead of piling up under the view.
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
        // Keys without a use here are left for the parent widget.
        event->ignore();
        return;
    }
    event->accept();
}
