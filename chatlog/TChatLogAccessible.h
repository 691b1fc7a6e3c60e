#pragma once

#include "TChatLogView.h"

#include <QAccessibleWidget>
#include <deque>
#include <memory>

// What assistive technology (a screen reader) sees of the chat log: a
// read-only multi-line text made of the shown lines, joined by "\n" as a copy
// of the log gives them, with the selection and the caret at the end, where
// each write leaves it. Offsets come from a table of line starts, one entry
// per shown line, added as lines are shown and taken off as the oldest go,
// so a query costs the same at line 1 and at line 1,000,000, and nothing
// builds the whole text unless asked for it. A round's new lines, lines
// leaving, clearing and selection changes are each told once, and only
// while an assistive technology listens; the table catches up lazily.
class TChatLogAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TChatLogAccessible(TChatLogView* view);
    ~TChatLogAccessible() override;

    // Registers the factory that gives every TChatLogView this interface.
    static void Install();

    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    struct TSpan {
        int Start = 0;
        int End = 0;
        friend bool operator==(const TSpan&, const TSpan&) = default;
    };

    TChatLogView* View() const;
    void SyncStarts() const;
    qsizetype LineCount() const { return qsizetype(FStarts.size()) - 1; }
    qint64 LineStart(qsizetype line) const { return FStarts[std::size_t(line)] - FStarts.front(); }
    qsizetype LineOf(int offset) const;
    TChatLogView::TPlace PlaceOf(int offset) const;
    int OffsetOf(TChatLogView::TPlace place) const;
    TSpan SpanAt(int offset, QAccessible::TextBoundaryType type) const;
    bool InText(int& offset, int* startOffset, int* endOffset) const;
    QString Spanned(TSpan span, int* startOffset, int* endOffset) const;
    TSpan CurrentSelection() const;

    void OnLinesShown(qsizetype first);
    void OnAboutToClear();
    void OnCleared();
    void OnSelectionChanged();

    // FStarts[i] - FStarts[0]: the offset of line i; one entry more, where a
    // next line would start (the last line's end plus its would-be break).
    // FBase: the view's number of line 0 of the table, so that lines that
    // leave the log at its start leave the table at its start too.
    mutable std::deque<qint64> FStarts{0};
    mutable qsizetype FBase = 0;
    // The length of text that left at the start, not yet told.
    mutable qint64 FDroppedChars = 0;
    // The length of the text that a clearing removes.
    int FRemovedChars = 0;
    // What was last told of the selection, or kUnknown: the next change is told.
    static constexpr TSpan kUnknown{-2, -2};
    TSpan FReportedSelection = kUnknown;
    // Holds the connections to the view, so that they end with this object.
    std::unique_ptr<QObject> FReceiver;
};
