#include "TChatLogView.h"

#include "SteadyClock.h"
#include "TChatLogAccessible.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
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
#include <climits>
#include <cmath>
#include <tuple>

namespace {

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

} // namespace

TChatLogView::TChatLogView(const TChatLog& log, QWidget* parent)
    : QAbstractScrollArea(parent), FLog(log) {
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
    FrameClock = &SteadyMSecs;
    FFrameTimer.setSingleShot(true);
    connect(&FFrameTimer, &QTimer::timeout, this, [this] { Settle(); });
    connect(&FLog, &TChatLog::RoundStarting, this, &TChatLogView::BeforeWrite);
    connect(&FLog, &TChatLog::RoundClosed, this, &TChatLogView::EndRound);
    connect(&FLog, &TChatLog::AboutToClear, this, &TChatLogView::BeforeClear);
    connect(&FLog, &TChatLog::Cleared, this, &TChatLogView::AfterClear);
    connect(&FLog, &TChatLog::StampTextChanged, this, [this] {
        FLayouts.Drop();
        viewport()->update();
    });
    FKnownFirst = First();
    TChatLogAccessible::Install();
}

TChatLogView::~TChatLogView() = default;

// A write drops the selection, as in the edit the log stands for; the log
// says so once a round, before its first line.
void TChatLogView::BeforeWrite() {
    if (FAnchor.Line >= 0 || FSelecting)
        ClearSelection();
}

// A round of the log closed: its lines come into view, and the end of the
// log is painted with the next frame. Rounds closer together than a frame
// of the display share one.
void TChatLogView::EndRound() {
    for (; FKnownFirst < First(); ++FKnownFirst)
        FLayouts.Spare(FKnownFirst);
    const qsizetype end = First() + Lines().LineCount();
    if (FShownEnd == end)
        return;
    const qsizetype first = ShownLines();
    FShownEnd = end;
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
void TChatLogView::Settle() {
    if (FFramePending)
        ShowFrame();
}

void TChatLogView::BeforeClear() {
    emit AboutToClear();
    FFramePending = false;
    FFrameTimer.stop();
}

void TChatLogView::AfterClear() {
    FShownEnd = 0;
    FKnownFirst = First();
    FLayouts.Drop();
    ClearSelection();
    UpdateScrollRange();
    viewport()->update();
    emit Cleared();
}

int TChatLogView::TextWidth() const {
    return std::max(1, viewport()->width() - 2 * Margin());
}

// Lines laid out for an earlier view go once they are well out of sight.
void TChatLogView::PruneLayouts(const std::vector<TPlaced>& placed) {
    const qsizetype end = First() + Lines().LineCount();
    const qsizetype first = placed.empty() ? end : First() + placed.front().Line;
    const qsizetype last = placed.empty() ? end : First() + placed.back().Line;
    FLayouts.Prune(first, last, placed.size());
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

qsizetype TChatLogView::FirstVisibleLine() {
    Settle();
    return verticalScrollBar()->value();
}

bool TChatLogView::ShowsEnd() {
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
        const TLaidOut& laid = Layout(First() + line);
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
        const qsizetype absolute = First() + place.Line;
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
        FLayouts.Drop();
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
        return {First() + placed.front().Line, 0};
    for (const TPlaced& place : placed) {
        const qsizetype absolute = First() + place.Line;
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
    const qsizetype last = First() + placed.back().Line;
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
    OfferSelection();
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
    OfferSelection();
}

bool TChatLogView::HasSelection() const {
    return FAnchor.Line >= 0 && FAnchor != FCursor;
}

QString TChatLogView::SelectedText() const {
    return HasSelection() ? StretchText(Lines(), Stretch()) : QString();
}

TLogStretch TChatLogView::Stretch() const {
    const auto [from, to] = std::minmax(FAnchor, FCursor);
    return {from.Line, from.Column, to.Line, to.Column};
}

void TChatLogView::SelectAll() {
    if (ShownLines() == 0)
        return;
    FAnchor = {First(), 0};
    FCursor = {FShownEnd - 1, Lines().LineLength(FShownEnd - 1 - First())};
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

// What the user selects is what a middle click pastes, as with every text
// on X11; the clipboard of Ctrl+C stays as it was. The text is built only
// when a program asks for it: a selection of the whole log is common and
// rarely pasted.
void TChatLogView::OfferSelection() const {
    QClipboard* clipboard = QApplication::clipboard();
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(new TChatLogSelection(FLog, Stretch()), QClipboard::Selection);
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
        OfferSelection();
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
    start = {from.Line - First(), from.Column};
    end = {to.Line - First(), to.Column};
    return true;
}

void TChatLogView::Select(TPlace anchor, TPlace cursor) {
    if (ShownLines() == 0)
        return;
    const auto inside = [this](TPlace place) {
        const qsizetype line = std::clamp<qsizetype>(place.Line, 0, ShownLines() - 1);
        return TPos{First() + line, std::clamp(place.Column, 0, Lines().LineLength(line))};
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
        const TLaidOut& laid = Layout(First() + place.Line);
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
    return {pos.Line < 0 ? -1 : pos.Line - First(), pos.Column};
}

void TChatLogView::ShowLine(qsizetype line) {
    Settle();
    verticalScrollBar()->setValue(int(std::clamp<qsizetype>(line, 0, INT_MAX)));
}
