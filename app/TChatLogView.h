#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <QStringView>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QMenu;
class QTextLayout;

// The chat log: every line kept as plain text in a few large buffers, and
// only what is on screen laid out and painted. A line is a prefix (black)
// and a message in one of the category colours. The log has no limit, so
// appending costs the same at line 1 and at line 10,000,000.
class TChatLogView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TChatLogView(QWidget* parent = nullptr);
    ~TChatLogView() override;

    // The colours of a line's message; index 0 (black) is also the prefix's.
    static QColor Color(int index);
    static int ColorCount();

    // Appends a line to the store; it shows with the next EndRound(). Line
    // breaks inside the text become blanks: one entry stays one line.
    void AppendLine(QStringView prefix, QStringView text, int color);
    // Closes a round of appends: one update, and the end of the log in view.
    void EndRound();
    void Clear();

    qsizetype LineCount() const { return qsizetype(FLines.size()); }
    // A line as saved: prefix and message.
    QStringView LineView(qsizetype line) const;
    QString LineText(qsizetype line) const { return LineView(line).toString(); }
    int PrefixLength(qsizetype line) const;
    int LineColor(qsizetype line) const;
    // Closed rounds that changed the log; one per round, however many lines.
    qsizetype RoundCount() const { return FRounds; }

    // The first line shown, and whether the last line is fully in view.
    qsizetype FirstVisibleLine() const;
    bool ShowsEnd() const;
    // Where a line is in the viewport; empty when it is not on screen.
    QRect LineRect(qsizetype line);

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
    qsizetype ShownLineCount() const { return FShownLines; }
    // How many lines were written before the oldest one kept and are gone
    // from the log, not counting clearings: none, the log keeps every line.
    qsizetype FirstLineNumber() const { return 0; }
    int LineLength(qsizetype line) const { return int(FLines.at(std::size_t(line)).Length); }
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
    struct TLine {
        quint32 Chunk;
        quint32 Start;
        quint32 Length;
        quint16 PrefixLength;
        quint8 Color;
    };
    // A place in the text: line and character within its full text.
    struct TPos {
        qsizetype Line = -1;
        int Column = 0;
        friend bool operator==(const TPos&, const TPos&) = default;
        friend auto operator<=>(const TPos&, const TPos&) = default;
    };
    struct TPlaced {
        qsizetype Line;
        int Top;
    };

    QTextLayout& Layout(qsizetype line);
    int LineHeight(qsizetype line) { return LineHeightOf(Layout(line)); }
    static int LineHeightOf(const QTextLayout& layout);
    std::vector<TPlaced> Placement();
    void UpdateScrollRange();
    void DropLayouts();
    void PruneLayouts(const std::vector<TPlaced>& placed);
    TPos HitTest(const QPoint& point);
    int Margin() const { return 4; }
    int TextWidth() const;

    std::vector<std::u16string> FChunks;
    std::vector<TLine> FLines;
    qsizetype FShownLines = 0; // lines already covered by the scroll range
    qsizetype FRounds = 0;
    // Laid out lines near the view; dropped when the width changes.
    std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> FLayouts;
    int FLayoutWidth = -1;
    TPos FAnchor;
    TPos FCursor;
    bool FSelecting = false;
    bool FUpdatingRange = false;
};
