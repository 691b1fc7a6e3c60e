#pragma once

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QFontMetrics;
class QHeaderView;
class QStandardItemModel;
class TMemberRows;

// The control that shows the member rows: a header over rows of one height,
// each an icon and the member's name, at most one of them selected. It reads
// the rows from their store and is told of every change, so that a change
// and a paint cost the same in a channel of ten and one of 100,000: only the
// rows in view are looked at, and of a name only what fits is laid out.
// Control characters in names show as their visible pictures. Assistive
// technology sees a list with one item per row.
class TMemberListView : public QAbstractScrollArea {
public:
    TMemberListView(const TMemberRows& rows, QWidget* parent);
    ~TMemberListView() override;

    // Raised whenever a row becomes selected or unselected.
    std::function<void()> OnSelectionChange;
    // Milliseconds of a monotonic clock; letters typed closer together than
    // the platform's keyboard input interval search for a name together.
    std::function<std::int64_t()> SearchClock;
    // The pictures of the image indexes; a row shows none outside them.
    std::vector<QIcon> Icons;

    QHeaderView* Header() const { return FHeaderView; }
    QString HeaderCaption() const; // as given; the header shows it like a name
    QString ShownHeaderCaption() const;
    void SetHeaderCaption(const QString& caption);
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);

    int RowCount() const;
    int RowHeight() const;                 // every row has this height
    QString Caption(int row) const;        // the name as it was given
    QString ShownCaption(int row) const;   // what a paint lays out of it
    QString PaintedCaption(int row) const; // what a paint draws of it, elided
    QIcon RowIcon(int row) const;
    QRect RowRect(int row) const; // in the viewport; empty when out of view
    int RowAt(QPoint viewportPos) const;

    int SelectedRow() const { return FSelected; }
    void SelectRow(int row); // -1 selects none
    void ClearSelection() { SelectRow(-1); }

    // What the owner tells the control after changing the rows.
    void RowsAppended();
    void RowsRemoved(const std::vector<int>& rows); // in falling order
    void RowChanged(int row);
    void RowsCleared();

    // The text a row shows for a name: control characters as their pictures,
    // cut to `limit` characters (never inside a surrogate pair).
    static QString Shown(const QString& name, int limit);

    // The accessible item of a row, made when first asked for and dropped
    // when the rows change.
    QAccessibleInterface* AccessibleRow(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    int RowsInView() const;
    int TextWidth() const; // of the names in their column
    void UpdateGeometries();
    void UpdateScrollRange();
    void ScrollRangeLater();
    bool InView(int row) const;
    void RowsMoved(); // tells assistive technology, which asks again
    void ScrollTo(int row);
    void TypeAhead(const QString& text);
    // What a row shows of a name in `width` pixels, elided.
    const QString& Elided(const QString& name, int width, const QFontMetrics& metrics) const;

    const TMemberRows& FRows;
    QStandardItemModel* FHeaderModel;
    QHeaderView* FHeaderView;
    QString FGivenHeader = QStringLiteral("Channel"); // the header of the names, as given
    int FSelected = -1;
    QString FSearch; // the letters typed so far, and when the last came
    std::int64_t FSearchAt = 0;
    bool FRangePending = false; // the scroll range waits for the event loop
    mutable QHash<int, QAccessible::Id> FAccessibleRows;
    // The row height and the font it was measured for: every join and
    // leave asks for it, and measuring costs more than the rest of either.
    mutable int FRowHeight = 0;
    mutable QFont FRowHeightFont;
    // The names in view as they show, for the width and the font they were
    // elided for: eliding lays out a name, and a repaint (as when the idle
    // check changes icons) shows the same names again.
    mutable QHash<QString, QString> FElided;
    mutable int FElidedWidth = -1;
    mutable QFont FElidedFont;
};
