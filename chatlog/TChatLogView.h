#pragma once

#include "LineColors.h"
#include "TChatLog.h"
#include "TChatLogLayouts.h"
#include "TChatLogSelection.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

class QMenu;

// The widget that shows a chat log, which it watches and reads but never
// writes: it lays out and paints only the lines in view (TChatLogLayouts
// keeps them), finds places under the mouse, keeps the selection and
// scrolls by lines. The log holds the text; this class holds only what the
// screen needs.
//
// Frames are paced: rounds of the log closer together than a frame of the
// display share one, so that a flood lays out and paints what shows once a
// frame however often it is read. The scroll range is the view's state and
// may be a frame behind the store; whatever asks where lines are first
// brings the waiting frame into view (Settle), so that every answer is that
// of the rounds closed so far.
class TChatLogView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // The log shown, which must outlive the view.
    explicit TChatLogView(const TChatLog& log, QWidget* parent = nullptr);
    ~TChatLogView() override;

    // The colour of a line's message; black is also the prefix's.
    static QColor Color(TLineColor color) { return LineColorValue(color); }

    const TChatLog& Log() const { return FLog; }

    // Closed rounds that changed the log; one per round, however many lines.
    qsizetype RoundCount() const { return FRounds; }
    // Frames that brought rounds into view: while rounds come in, one a
    // frame of a display that shows 60 a second, and one more at once
    // whenever the log is asked where its lines are before the frame's
    // time has come.
    qsizetype FrameCount() const { return FFrames; }
    static constexpr int kFrameMs = 16;
    // Milliseconds of a steady clock, for the pace of frames; tests set
    // their own.
    std::function<qint64()> FrameClock;

    // The first line shown, and whether the last line is fully in view.
    qsizetype FirstVisibleLine();
    bool ShowsEnd();
    // Where a line is in the viewport; empty when it is not on screen.
    QRect LineRect(qsizetype line);
    // The rows of a line on screen, in viewport coordinates, and the x at
    // which each starts (after the margin); empty when it is not on screen.
    QList<QRect> RowRects(qsizetype line);

    bool HasSelection() const;
    QString SelectedText() const;
    void SelectAll();
    void ClearSelection();
    void Copy() const;
    // The context menu, to the caller's keeping: "Kopieren".
    QMenu* CreateContextMenu(QWidget* parent);

    // For readers of the log's text (screen readers): the shown lines, a
    // place in them (a line and a character of its text), the selection
    // between two places, and where a place is on screen.
    struct TPlace {
        qsizetype Line = -1;
        int Column = 0;
    };
    qsizetype ShownLineCount() const { return ShownLines(); }
    // The selection's ends in text order; false when nothing is selected.
    bool SelectionRange(TPlace& start, TPlace& end) const;
    // Selects from one place to another; columns are kept inside their lines.
    void Select(TPlace anchor, TPlace cursor);
    // A character's box in the viewport; empty when it is not on screen.
    QRect CharacterRect(TPlace place);
    // The place under a viewport point; Line -1 when the log is empty.
    TPlace PlaceAt(const QPoint& point);
    // Scrolls so that the line is the first shown, or the end is in view.
    void ShowLine(qsizetype line);

signals:
    // The round's new lines, first..first+count-1, are shown.
    void LinesShown(qsizetype first, qsizetype count);
    void AboutToClear();
    void Cleared();
    void SelectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    using TLaidOut = TChatLogLayouts::TLaidOut;
    using TPiece = TChatLogLayouts::TPiece;
    // A place in the text: absolute line and character within its text.
    struct TPos {
        qsizetype Line = -1;
        int Column = 0;
        friend bool operator==(const TPos&, const TPos&) = default;
        friend auto operator<=>(const TPos&, const TPos&) = default;
    };
    struct TPlaced {
        qsizetype Line; // relative to the first line kept
        int Top;
    };

    const TChatLogStore& Lines() const { return FLog.Store(); }
    qsizetype First() const { return Lines().FirstLineNumber(); }
    QString Decoded(qsizetype absolute) const { return Lines().LineText(absolute - First()); }
    void BeforeWrite();
    void EndRound();
    void BeforeClear();
    void AfterClear();
    void ShowFrame(bool toEnd = true);
    void Settle();
    TLaidOut& Layout(qsizetype absolute) { return FLayouts.At(absolute, TextWidth()); }
    int LineHeight(qsizetype line) { return Layout(First() + line).Height; }
    qsizetype ShownLines() const { return std::max<qsizetype>(0, FShownEnd - First()); }
    const std::vector<TPlaced>& Placement();
    void UpdateScrollRange();
    void PruneLayouts(const std::vector<TPlaced>& placed);
    TPos HitTest(const QPoint& point);
    // The selection, which must not be empty, as a stretch of the log.
    TLogStretch Stretch() const;
    void OfferSelection() const;
    int Margin() const { return 4; }
    int TextWidth() const;

    const TChatLog& FLog;
    TChatLogLayouts FLayouts{FLog.Store(), *this};
    // The first line kept when the last round closed, absolute: the layouts
    // of lines the log let go since then wait for others.
    qsizetype FKnownFirst = 0;
    // The end of the store that the scroll range covers, absolute.
    qsizetype FShownEnd = 0;
    qsizetype FRounds = 0;
    qsizetype FFrames = 0;
    qint64 FFrameAt = 0;
    bool FFramePending = false;
    bool FShowingFrame = false;
    QTimer FFrameTimer;
    std::vector<TPlaced> FPlaced;
    TPos FAnchor;
    TPos FCursor;
    bool FSelecting = false;
    bool FUpdatingRange = false;
};
