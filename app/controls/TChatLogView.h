#pragma once

#include "LineColor.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <QStringView>
#include <QTextLayout>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

class QMenu;

// The chat log: every line kept as Windows-1252 bytes (the wire's code
// page, one byte a character) in a few large buffers, and only what is on
// screen decoded, laid out and painted. A line is a prefix (black) and a
// message in one of the category colours. Appending costs the same at line 1
// and at line 5,000,000, without an allocation per line.
//
// The log keeps every line up to LineLimit() lines or ByteLimit() bytes of
// text, whichever comes first; past that the oldest lines go. An ordinary
// line costs some 80 bytes (its text, 8 bytes of record, its time stamp kept
// once for all the lines of its second), so 5,000,000 lines are some 400 MB:
// a small part of an ordinary machine, and two days of a channel that talks
// thirty lines a second. The byte bound keeps a server that sends only long
// lines near the same size.
//
// Laying out costs time linear in the text whatever it holds: a long line is
// laid out in pieces of bounded length, and a piece that holds a long run
// without a blank wraps anywhere. Every row that continues a line starts
// indented, so that text inside a line can never pass for a line of its own.
// Control characters show as their Unicode pictures; copies keep them.
class TChatLogView : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr qsizetype kLineLimit = 5'000'000;
    static constexpr qsizetype kByteLimit = qsizetype(512) << 20;

    explicit TChatLogView(QWidget* parent = nullptr);
    ~TChatLogView() override;

    // The colour of a line's message; black is also the prefix's.
    static QColor Color(TLineColor color) { return LineColorValue(color); }

    // Appends a line to the store; it shows with the next EndRound(). Line
    // breaks inside the text become blanks: one entry stays one line. A
    // selection in the log goes, as with any write to an edit.
    void AppendLine(QStringView prefix, QStringView text, TLineColor color);
    // The same for a text given as its Windows-1252 bytes, without decoding.
    void AppendLine(QStringView prefix, std::string_view text, TLineColor color);
    // Both with a prefix that the caller names by a key other than 0: one
    // key always stands for one prefix text, so that a line with the time
    // stamp in force is known by its key instead of by comparing its text.
    void AppendLine(QStringView prefix, quint64 prefixKey, QStringView text, TLineColor color);
    void AppendLine(QStringView prefix, quint64 prefixKey, std::string_view text, TLineColor color);
    // The bytes given in pieces, written one after the other: a line put
    // together from a message's fields needs no buffer of its own.
    void AppendLine(QStringView prefix, quint64 prefixKey,
                    std::initializer_list<std::string_view> pieces, TLineColor color);
    // Closes a round of appends: the end of the log comes into view and is
    // painted with the next frame. Rounds closer together than a frame of
    // the display share one, so that a flood lays out and paints what shows
    // once a frame however often it is read; whatever asks the log where its
    // lines are gets the answer of the rounds closed so far.
    void EndRound();
    // Empties the log and gives its memory back to the system.
    void Clear();

    qsizetype LineCount() const { return FEnd - FFirst; }
    // A line as saved and copied: prefix and message, decoded.
    QString LineView(qsizetype line) const;
    QString LineText(qsizetype line) const { return LineView(line); }
    // The length of LineText(line), without decoding it.
    int LineLength(qsizetype line) const;
    // Appends a line's bytes as saved (Windows-1252, no line break) to out.
    void AppendLineBytes(qsizetype line, std::string& out) const;
    int PrefixLength(qsizetype line) const;
    TLineColor LineColor(qsizetype line) const;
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

    // The bounds, smaller in tests; the oldest lines go at the next append.
    qsizetype LineLimit() const { return FLineLimit; }
    qsizetype ByteLimit() const { return FByteLimit; }
    void SetLimits(qsizetype lines, qsizetype bytes);
    // True once after the log first let its oldest lines go (since it was
    // created or cleared), so that the window can say so in one line.
    bool TakeDropNotice();
    // Bytes of text kept, and what the store holds in all.
    qsizetype KeptBytes() const { return FKeptBytes; }
    std::size_t StoreBytes() const;

    // The first line shown, and whether the last line is fully in view.
    qsizetype FirstVisibleLine() const;
    bool ShowsEnd() const;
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
    // How many lines were written before the oldest one kept, since the log
    // was created or cleared: they are gone.
    qsizetype FirstLineNumber() const { return FFirst; }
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
    // Eight bytes a line; its length is where the next line starts.
    struct TLine {
        quint32 Start;
        quint16 PrefixLength;
        std::underlying_type_t<TLineColor> Color; // a TLineColor
        quint8 Flags;
    };
    static constexpr quint8 kWide = 1;    // holds characters outside the code page
    static constexpr quint8 kStamped = 2; // its prefix is the stamp in force at it
    // A prefix shared by the lines from FirstLine on that are stamped.
    static constexpr qsizetype kStampBytes = 15;
    struct TStamp {
        qsizetype FirstLine;
        quint8 Length;
        char Bytes[kStampBytes];
    };
    struct TFree {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    struct TChunk {
        std::unique_ptr<char[], TFree> Bytes;
        std::size_t Size = 0;
        std::size_t Capacity = 0;
        qsizetype FirstLine = 0; // absolute index of its first line
    };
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
    // A piece of a line laid out. Its layout holds the text as its own;
    // laid out again for another line, both keep their memory.
    struct TPiece {
        QTextLayout Layout;
        QString Text;
        int Start = 0;        // the column where it starts
        int PrefixInside = 0; // how much of the prefix it holds, black
    };
    // A line laid out: one layout per piece, all in the line's coordinates.
    struct TLaidOut {
        std::vector<std::unique_ptr<TPiece>> Pieces;
        int Length = 0;
        int Height = 1;
        TLineColor Color = TLineColor::Black;
    };
    using TLayouts = std::unordered_map<qsizetype, std::unique_ptr<TLaidOut>>;

    TLine& Record(qsizetype absolute);
    const TLine& Record(qsizetype absolute) const;
    std::size_t ChunkOf(qsizetype absolute) const;
    std::string_view Bytes(qsizetype absolute) const;
    const TStamp& StampOf(qsizetype absolute) const;
    QString Decoded(qsizetype absolute) const;
    void StartChunk(std::size_t room);
    TLine& NewLine(QStringView prefix, quint64 prefixKey, std::size_t textSize, TLineColor color,
                   char*& out);
    void WideLine(TLine& line, QStringView prefix, QStringView text, char*& out);
    void EndLine(const char* out);
    void DropOldest();
    void ShowFrame(bool toEnd = true);
    void Settle() const;
    TLaidOut& Layout(qsizetype absolute);
    void LayOut(qsizetype absolute, TLaidOut& laid);
    void DecodeInto(qsizetype absolute, QString& text) const;
    const QList<QTextLayout::FormatRange>& PrefixFormats(int length);
    int LineHeight(qsizetype line) { return Layout(FFirst + line).Height; }
    qsizetype ShownLines() const { return std::max<qsizetype>(0, FShownEnd - FFirst); }
    const std::vector<TPlaced>& Placement();
    void UpdateScrollRange();
    void DropLayouts();
    void PruneLayouts(const std::vector<TPlaced>& placed);
    void SpareLayout(TLayouts::iterator entry);
    TPos HitTest(const QPoint& point);
    int Margin() const { return 4; }
    int TextWidth() const;
    int Indent(QStringView prefix);

    std::deque<TChunk> FChunks;
    std::deque<std::unique_ptr<TLine[]>> FPages;
    // FChunks.back() and FPages.back(), where a new line goes: the oldest
    // go from the front, so these stay until the log is cleared.
    TChunk* FNewestChunk = nullptr;
    TLine* FNewestPage = nullptr;
    std::deque<TStamp> FStamps;
    // The caller's key of the newest stamp, 0 for none.
    quint64 FStampKey = 0;
    qsizetype FPageOrigin = 0; // absolute index of the first page's first line
    qsizetype FFirst = 0;      // absolute index of the oldest line kept
    qsizetype FEnd = 0;        // absolute index after the newest line
    qsizetype FShownEnd = 0;   // the end that the scroll range covers
    qsizetype FKeptBytes = 0;
    // The lines that hold characters outside the code page (only the
    // program's own texts can), as given, by absolute index.
    std::unordered_map<qsizetype, QString> FWide;
    qsizetype FLineLimit = kLineLimit;
    qsizetype FByteLimit = kByteLimit;
    bool FDropped = false;
    bool FDropNotice = false;
    qsizetype FRounds = 0;
    qsizetype FFrames = 0;
    qint64 FFrameAt = 0;
    bool FFramePending = false;
    bool FShowingFrame = false;
    QTimer FFrameTimer;
    // Laid out lines near the view, by absolute index. Those gone out of
    // view (all of them when the width changes) wait, with their map
    // entries, to be laid out again for the lines that come into view: a
    // flood shows new lines every frame without new layouts or entries.
    TLayouts FLayouts;
    std::vector<TLayouts::node_type> FSpareLayouts;
    int FLayoutWidth = -1;
    // The line being laid out, decoded.
    QString FDecoded;
    // The black prefix's format, shared by every layout of its length.
    QList<QTextLayout::FormatRange> FPrefixFormats;
    // The indent for the last prefix measured.
    QString FIndentPrefix;
    int FIndentWidth = -1;
    std::vector<TPlaced> FPlaced;
    TPos FAnchor;
    TPos FCursor;
    bool FSelecting = false;
    bool FUpdatingRange = false;
};
