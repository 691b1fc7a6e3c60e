/*
 * Draws the member rows straight from the row store and turns mouse, keys and typed letters into a
 * selection of at most one row. The owner changes the store first and then calls the matching
 * Rows... method, which corrects the selection, the scroll range and the accessible items before
 * asking for a repaint. The vertical scroll bar counts rows, not pixels, and painting, hit testing
 * and scrolling all start from its value. Row height and elided names are cached against the font,
 * and scroll range updates are gathered into one queued call that a paint or key press may run
 * early.
 */
#include "TMemberListView.h"

#include "TMemberRows.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>

#include <algorithm>

namespace {

constexpr int kIconSize = 16;
constexpr int kMargin = 2;         // before the icon, between icon and name, after the name
constexpr int kSpokenLimit = 1024; // of a name, to assistive technology
constexpr int kHeaderLimit = 1024; // of a channel's name, in the header
constexpr int kElidedKept = 4096;  // names kept as they show, a few views' worth

// A row for assistive technology, by its number; the list drops it as soon
// as rows go, since the numbers move then.
class TRowAccessible : public QAccessibleInterface {
public:
    TRowAccessible(TMemberListView* view, int row) : View(view), Row(row) {}

    // Assistive technology can hold an item longer than its row or view lives. The QPointer turns
    // null with the view, and the count catches a number past the end, so the other methods ask
    // here before they read a row.
    bool isValid() const override { return View && Row < View->RowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return View ? View->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return View ? QAccessible::queryAccessibleInterface(View.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && isValid()
                   ? TMemberListView::Shown(View->Caption(Row), kSpokenLimit)
                   : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const QRect row = isValid() ? View->RowRect(Row) : QRect();
        return row.isEmpty() ? QRect()
                             : QRect(View->viewport()->mapToGlobal(row.topLeft()), row.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.selectable = true;
        state.focusable = true;
        if (isValid()) {
            state.selected = View->SelectedRow() == Row;
            state.focused = state.selected && View->hasFocus();
            state.invisible = state.offscreen = View->RowRect(Row).isEmpty();
        }
        return state;
    }

    const QPointer<TMemberListView> View;
    const int Row;
};

// The list for assistive technology: its rows are its children, and the
// channel's name heads it.
class TListAccessible : public QAccessibleWidget {
public:
    explicit TListAccessible(TMemberListView* view) : QAccessibleWidget(view, QAccessible::List) {}

    int childCount() const override { return View()->RowCount(); }
    QAccessibleInterface* child(int index) const override { return View()->AccessibleRow(index); }
    // A child counts only if it is a row item of this same view and its row still exists; anything
    // else gets -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const TRowAccessible*>(child);
        return row && row->View == View() && row->isValid() ? row->Row : -1;
    }
    // RowAt() gives -1 above the rows or below the last one, and AccessibleRow() turns that into
    // null.
    QAccessibleInterface* childAt(int x, int y) const override {
        return child(View()->RowAt(View()->viewport()->mapFromGlobal(QPoint(x, y))));
    }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? View()->HeaderCaption() : QAccessibleWidget::text(kind);
    }

private:
    TMemberListView* View() const { return static_cast<TMemberListView*>(widget()); }
};

// Qt asks the factory about objects of other classes too; null lets it go on to its other
// factories.
QAccessibleInterface* MakeAccessible(const QString&, QObject* object) {
    auto* view = dynamic_cast<TMemberListView*>(object);
    return view ? new TListAccessible(view) : nullptr;
}

// A key that types text, not a shortcut. AltGr comes as Ctrl+Alt on
// some platforms, and its characters are text.
bool IsTyped(const QKeyEvent& event) {
    const Qt::KeyboardModifiers command =
        event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Keys such as Escape and Backspace carry control characters, which are not printable. Shift
    // is not in the mask, so capitals pass, while Ctrl or Alt alone makes the key a shortcut.
    return !event.text().isEmpty() && event.text().front().isPrint() &&
           (!command || command == (Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

// Only a reference to the rows is kept, so the store must outlive the view.
TMemberListView::TMemberListView(const TMemberRows& rows, QWidget* parent)
    : QAbstractScrollArea(parent), FRows(rows), FHeaderModel(new QStandardItemModel(0, 2, this)),
      FHeaderView(new QHeaderView(Qt::Horizontal, this)) {
    FHeaderModel->setHorizontalHeaderLabels({QStringLiteral("Channel"), QString()});
    FHeaderView->setModel(FHeaderModel);
    FHeaderView->setSectionsClickable(false);
    FHeaderView->setSectionsMovable(false);
    FHeaderView->setStretchLastSection(false);
    FHeaderView->setSortIndicatorShown(false);
    FHeaderView->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FHeaderView->setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(1);
    UpdateGeometries();
    // The static is initialized once, so the factory is installed once however many views are
    // made.
    static const bool accessible = (QAccessible::installFactory(&MakeAccessible), true);
    Q_UNUSED(accessible);
}

TMemberListView::~TMemberListView() {
    // The row items report no QObject, so Qt cannot drop them along with the view; they are
    // deleted here by their ids.
    for (const QAccessible::Id id : std::as_const(FAccessibleRows))
        QAccessible::deleteAccessibleInterface(id);
}

QString TMemberListView::HeaderCaption() const {
    return FGivenHeader;
}

QString TMemberListView::ShownHeaderCaption() const {
    return FHeaderModel->headerData(0, Qt::Horizontal).toString();
}

void TMemberListView::SetHeaderCaption(const QString& caption) {
    // Shown like the names, and no longer than a header can show.
    FGivenHeader = caption;
    FHeaderModel->setHeaderData(0, Qt::Horizontal, Shown(caption, kHeaderLimit));
}

int TMemberListView::ColumnWidth(int column) const {
    return FHeaderView->sectionSize(column);
}

void TMemberListView::SetColumnWidth(int column, int width) {
    // A width of 0 hides the section and any other shows it again. A hidden section measures 0,
    // which brings TextWidth() to 0 as well.
    FHeaderView->resizeSection(column, width);
    FHeaderView->setSectionHidden(column, width == 0);
    viewport()->update();
}

int TMemberListView::RowCount() const {
    return FRows.Count();
}

QString TMemberListView::Caption(int row) const {
    // A row is a place in the list; SlotOf() turns it into the index that At() takes. A row out of
    // range, such as -1 for no selection, gives an empty name.
    return row >= 0 && row < FRows.Count() ? FRows.At(FRows.SlotOf(row)).Name : QString();
}

QString TMemberListView::ShownCaption(int row) const {
    // A glyph is at least a pixel wide, so no more characters than pixels show.
    return Shown(Caption(row), TextWidth());
}

QString TMemberListView::PaintedCaption(int row) const {
    return row >= 0 && row < FRows.Count() ? Elided(Caption(row), TextWidth(), fontMetrics())
                                           : QString();
}

QIcon TMemberListView::RowIcon(int row) const {
    if (row < 0 || row >= FRows.Count())
        return {};
    const int image = FRows.At(FRows.SlotOf(row)).Image;
    return image >= 0 && image < static_cast<int>(Icons.size())
               ? Icons[static_cast<std::size_t>(image)]
               : QIcon();
}

QRect TMemberListView::RowRect(int row) const {
    // With the bar at 10 and rows 20 pixels high, row 12 starts at y = 40. A row that shows only
    // in part at the bottom keeps its full rectangle.
    const int first = verticalScrollBar()->value();
    if (row < first || row >= FRows.Count())
        return {};
    const QRect rect(0, (row - first) * RowHeight(), viewport()->width(), RowHeight());
    return rect.intersects(viewport()->rect()) ? rect : QRect();
}

int TMemberListView::RowAt(QPoint viewportPos) const {
    // Needed before the division, which rounds towards zero: y = -5 would otherwise land on the
    // first row in view.
    if (viewportPos.y() < 0)
        return -1;
    const int row = verticalScrollBar()->value() + viewportPos.y() / RowHeight();
    return row < FRows.Count() ? row : -1;
}

void TMemberListView::SelectRow(int row) {
    // A row out of range clears the selection instead of being ignored.
    if (row < -1 || row >= FRows.Count())
        row = -1;
    if (row == FSelected)
        return;
    // The new selection is stored before anyone is told, so a handler that asks SelectedRow() gets
    // the new row. Selecting the same row again has already returned above and raises nothing.
    FSelected = row;
    viewport()->update();
    if (row >= 0 && QAccessible::isActive()) {
        QAccessibleEvent event(this, hasFocus() ? QAccessible::Focus : QAccessible::Selection);
        event.setChild(row);
        QAccessible::updateAccessibility(&event);
    }
    if (OnSelectionChange)
        OnSelectionChange();
}

void TMemberListView::RowsAppended() {
    // New rows go to the end, so no existing row number moves and neither the selection nor the
    // accessible items need correcting.
    ScrollRangeLater();
    if (InView(FRows.Count() - 1))
        viewport()->update();
}

void TMemberListView::RowsRemoved(const std::vector<int>& rows) {
    bool lostSelection = false;
    // Rows after the last one in view take nothing from what shows.
    const bool shown = !rows.empty() && InView(rows.back());
    // The numbers are those from before the removal, and falling order keeps them comparable with
    // FSelected as it shrinks. With row 5 selected, {4, 1} takes it to 4 and then 3. In rising
    // order, 1 would make it 4, and the next entry, 4, would wrongly count as the selected row.
    for (int row : rows) {
        if (row == FSelected) {
            FSelected = -1;
            lostSelection = true;
        } else if (row < FSelected) {
            --FSelected;
        }
    }
    ScrollRangeLater();
    RowsMoved();
    if (shown)
        viewport()->update();
    // Raised once and last, when the selection and the accessible items already fit the new rows.
    // A selection that only moved to a lower number raises nothing, as the same member stays
    // selected.
    if (lostSelection && OnSelectionChange)
        OnSelectionChange();
}

void TMemberListView::RowChanged(int row) {
    // A changed name needs no cache dropped, since Elided() looks names up by their text and not
    // by row.
    const QRect rect = RowRect(row);
    if (!rect.isEmpty())
        viewport()->update(rect);
}

void TMemberListView::RowsCleared() {
    const bool hadSelection = FSelected >= 0;
    FSelected = -1;
    // Sets the scroll range at once instead of queueing it. An update still waiting in the event
    // loop then merely sets the same range again.
    UpdateGeometries();
    RowsMoved();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    if (hadSelection && OnSelectionChange)
        OnSelectionChange();
}

QString TMemberListView::Shown(const QString& name, int limit) {
    // Cutting first bounds the work below by the limit, however long the name is. The limit counts
    // UTF-16 units, and a negative one gives an empty text.
    qsizetype length = std::min<qsizetype>(name.size(), std::max(0, limit));
    // If the last unit kept is the first half of a surrogate pair, it goes too: a limit of 3 that
    // ends on such a half keeps 2.
    if (length > 0 && length < name.size() && name[length - 1].isHighSurrogate())
        --length;
    QString shown = name.left(length);
    for (QChar& c : shown) {
        // The control pictures lie in the same order as the control characters, so a tab, 0x09,
        // becomes U+2409. Delete has its picture apart from that run. Each replacement is one unit
        // for one, so the length stays within the limit.
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421);
    }
    return shown;
}

void TMemberListView::paintEvent(QPaintEvent*) {
    // A paint can come before the queued update. After removals the bar may still stand past the
    // last row, and setting the range pulls its value back before it is read below.
    if (FRangePending)
        UpdateScrollRange();
    QPainter painter(viewport());
    const int height = RowHeight();
    const int first = verticalScrollBar()->value();
    // One row more than fits whole, for the one cut off at the bottom: 105 pixels with rows of 20
    // and the first at 10 gives 16, so rows 10 to 15 are painted.
    const int last = std::min(FRows.Count(), first + viewport()->height() / height + 1);
    const int textLeft = kMargin + kIconSize + kMargin;
    const int textWidth = TextWidth();
    const QFontMetrics metrics = fontMetrics();
    for (int row = first; row < last; ++row) {
        const QRect rect(0, (row - first) * height, viewport()->width(), height);
        const bool selected = row == FSelected;
        if (selected)
            painter.fillRect(rect, palette().color(QPalette::Highlight));
        const TMemberRows::TRow& member = FRows.At(FRows.SlotOf(row));
        if (member.Image >= 0 && member.Image < static_cast<int>(Icons.size()))
            Icons[static_cast<std::size_t>(member.Image)].paint(
                &painter,
                QRect(kMargin, rect.top() + (height - kIconSize) / 2, kIconSize, kIconSize));
        // The reference points into the cache, which the next call may clear or rearrange, so it
        // must be used up within this row.
        const QString& shown = Elided(member.Name, textWidth, metrics);
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(QRect(textLeft, rect.top(), textWidth, height),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

const QString& TMemberListView::Elided(const QString& name, int width,
                                       const QFontMetrics& metrics) const {
    // An entry holds for one width and one font, so a change of either empties the whole cache. So
    // does reaching kElidedKept, which bounds the memory while scrolling through a large channel.
    if (width != FElidedWidth || !FElidedFont.isCopyOf(font()) || FElided.size() >= kElidedKept) {
        FElided.clear();
        FElidedWidth = width;
        FElidedFont = font();
    }
    // Cut before eliding: eliding measures all of the text it is given.
    const QString cut = Shown(name, width);
    // The cut text is the key, so equal names share an entry, as do names that differ only beyond
    // the cut.
    auto found = FElided.constFind(cut);
    if (found == FElided.constEnd())
        found =
            FElided.insert(cut, metrics.elidedText(cut, Qt::ElideRight, width, Qt::TextSingleLine));
    return *found;
}

void TMemberListView::resizeEvent(QResizeEvent*) {
    UpdateGeometries();
}

void TMemberListView::mousePressEvent(QMouseEvent* event) {
    const int row = RowAt(event->position().toPoint());
    // A press below the last row gives -1 and leaves the selection as it is.
    if (row >= 0 && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        // Ctrl+click takes the selection away from the selected row: the one
        // way to end it while the member stays.
        const bool deselect = event->button() == Qt::LeftButton &&
                              event->modifiers().testFlag(Qt::ControlModifier) && row == FSelected;
        SelectRow(deselect ? -1 : row);
    }
    event->accept();
}

void TMemberListView::keyPressEvent(QKeyEvent* event) {
    // ScrollTo() moves the bar within its range, so rows that have just joined could not be
    // reached while the old range stands.
    if (FRangePending)
        UpdateScrollRange();
    const int count = FRows.Count();
    int row = FSelected;
    switch (event->key()) {
    case Qt::Key_Up:
        row = row < 0 ? 0 : std::max(0, row - 1);
        break;
    case Qt::Key_Down:
        // With nothing selected, -1 + 1 selects the first row. In an empty list this gives -1,
        // which the count check after the switch keeps from being used.
        row = std::min(count - 1, row + 1);
        break;
    case Qt::Key_PageUp:
        row = std::max(0, row - RowsInView());
        break;
    case Qt::Key_PageDown:
        // No selection counts as row 0 here. From row 3 of 12 with 10 in view, the target 13 is
        // held to row 11.
        row = std::min(count - 1, std::max(0, row) + RowsInView());
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = count - 1;
        break;
    default:
        // TypeAhead() takes a remainder by the row count and reads the first letter typed, so it
        // must be called neither with an empty list nor with empty text.
        if (count > 0 && IsTyped(*event)) {
            TypeAhead(event->text());
            event->accept();
        } else {
            QAbstractScrollArea::keyPressEvent(event);
        }
        return;
    }
    if (count > 0) {
        SelectRow(row);
        ScrollTo(row);
    }
    event->accept();
}

void TMemberListView::TypeAhead(const QString& text) {
    // Without a clock every letter is a search of its own.
    const std::int64_t now = SearchClock ? SearchClock() : FSearchAt;
    if (!SearchClock || now - FSearchAt > QApplication::keyboardInputInterval())
        FSearch.clear();
    FSearchAt = now;
    FSearch += text;
    // One letter, or the same letter again and again, moves on to the next
    // name it begins; more letters look for the name they begin from the
    // selected row on. As in list controls, the case does not count.
    const bool sameLetter = FSearch.count(FSearch.front(), Qt::CaseInsensitive) == FSearch.size();
    const QString begins = sameLetter ? FSearch.left(1) : FSearch;
    // The remainder takes the search from the last row back to the first.
    const int from = FSelected < 0 ? 0 : (FSelected + (sameLetter ? 1 : 0)) % FRows.Count();
    const int row = FRows.FindFrom(from, [&begins](const TMemberRows::TRow& member) {
        return member.Name.startsWith(begins, Qt::CaseInsensitive);
    });
    if (row >= 0) {
        SelectRow(row);
        ScrollTo(row);
    }
}

void TMemberListView::scrollContentsBy(int, int) {
    // The distances come in scroll bar steps, which are rows here and not pixels, so the view is
    // repainted instead of having its pixels shifted.
    viewport()->update();
}

void TMemberListView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Both the row height and the header height depend on the font, and with them the number of
    // rows that fit.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        UpdateGeometries();
}

int TMemberListView::RowHeight() const {
    // Any change of the font, its resolution included, gives it new data.
    if (FRowHeight == 0 || !FRowHeightFont.isCopyOf(font())) {
        FRowHeightFont = font();
        // Room for the icon or the text, whichever is taller, plus 2: a font 15 pixels high gives
        // 18, one of 20 gives 22. The result is never 0, which the divisions by it rely on.
        FRowHeight = std::max(kIconSize, fontMetrics().height()) + 2;
    }
    return FRowHeight;
}

int TMemberListView::TextWidth() const {
    // What shows of the column: the vertical scroll bar, when it shows,
    // covers its end.
    return std::max(0, std::min(ColumnWidth(0), viewport()->width()) - kIconSize - 3 * kMargin);
}

int TMemberListView::RowsInView() const {
    // Counts whole rows only, and at least one, so that the page keys still move in a very low
    // view.
    return std::max(1, viewport()->height() / RowHeight());
}

void TMemberListView::UpdateGeometries() {
    const int headerHeight = FHeaderView->isHidden() ? 0 : FHeaderView->sizeHint().height();
    // The margin has to be set before the viewport's geometry is read, because it moves the
    // viewport down and leaves the strip above it where the header is placed.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    FHeaderView->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    UpdateScrollRange();
}

void TMemberListView::ScrollRangeLater() {
    // Setting the range posts an event of the scroll area each time: once
    // for a whole burst of joins or leaves is enough.
    if (FRangePending)
        return;
    FRangePending = true;
    // The view is the context of the call, so Qt drops it if the view is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { UpdateScrollRange(); }, Qt::QueuedConnection);
}

void TMemberListView::UpdateScrollRange() {
    FRangePending = false;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(RowsInView());
    // The highest value puts the last row at the bottom: 100 rows with 10 in view give 0 to 90.
    // With fewer rows than fit, the range is 0 to 0.
    bar->setRange(0, std::max(0, FRows.Count() - RowsInView()));
}

QAccessibleInterface* TMemberListView::AccessibleRow(int row) const {
    if (row < 0 || row >= FRows.Count())
        return nullptr;
    // An item is made only for a row that is asked for, and the same one is returned until
    // RowsMoved() drops it.
    const auto found = FAccessibleRows.constFind(row);
    if (found != FAccessibleRows.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto* item = new TRowAccessible(const_cast<TMemberListView*>(this), row);
    // Registering hands the item over to Qt, so it is later deleted through its id and not
    // directly.
    FAccessibleRows.insert(row, QAccessible::registerAccessibleInterface(item));
    return item;
}

void TMemberListView::RowsMoved() {
    if (FAccessibleRows.isEmpty() && !QAccessible::isActive())
        return;
    // Items are dropped even if assistive technology has since gone inactive, since their row
    // numbers no longer hold. Only the event depends on a listener.
    for (const QAccessible::Id id : std::as_const(FAccessibleRows))
        QAccessible::deleteAccessibleInterface(id);
    FAccessibleRows.clear();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

// With the bar at 10 and 5 whole rows in view, row 15 may show in part and counts, and so does row
// 3 above the view; row 16 does not.
bool TMemberListView::InView(int row) const {
    // Rows above the view move those in view up; the last one may show in part.
    return row <= verticalScrollBar()->value() + RowsInView();
}

// Scrolls no further than needed and leaves a row that shows whole where it is. With the bar at 10
// and 5 rows in view, row 17 moves it to 13, which shows rows 13 to 17.
void TMemberListView::ScrollTo(int row) {
    QScrollBar* bar = verticalScrollBar();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + RowsInView())
        bar->setValue(row - RowsInView() + 1);
}
