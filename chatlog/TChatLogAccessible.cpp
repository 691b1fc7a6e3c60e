/*
 * Translates between two ways of addressing the chat log: the view's line and column, and the flat
 * character offsets of Qt's text interface. A table of line starts links the two, and SyncStarts
 * brings it up to date from the view and the store. LineOf, LineStart and LineCount read the table
 * as it stands, so a caller has to sync first, mostly through characterCount or PlaceOf. In the
 * other direction the view's signals become accessibility events: shown lines, lines that left at
 * the start, a clearing, and a changed selection.
 */
#include "TChatLogAccessible.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>

namespace {

// Qt asks with the class name of the object and then with those of its base classes; a null answer
// lets it go on to other factories.
QAccessibleInterface* ChatLogFactory(const QString& key, QObject* object) {
    if (key != QLatin1String("TChatLogView"))
        return nullptr;
    // The key is only a name, so the cast decides whether there really is a view to wrap.
    if (auto view = qobject_cast<TChatLogView*>(object))
        return new TChatLogAccessible(view);
    return nullptr;
}

// Offsets are counted in 64 bits but Qt's interface takes int: a longer text stops at INT_MAX
// instead of wrapping to a negative offset.
int ToInt(qint64 value) {
    return int(std::clamp<qint64>(value, 0, INT_MAX));
}

} // namespace

TChatLogAccessible::TChatLogAccessible(TChatLogView* view)
    : QAccessibleWidget(view, QAccessible::EditableText), FReceiver(std::make_unique<QObject>()) {
    // This class is no QObject, so the receiver serves as the context of the lambdas that capture
    // this.
    QObject::connect(view, &TChatLogView::LinesShown, FReceiver.get(),
                     [this](qsizetype first, qsizetype) { OnLinesShown(first); });
    QObject::connect(view, &TChatLogView::AboutToClear, FReceiver.get(),
                     [this] { OnAboutToClear(); });
    QObject::connect(view, &TChatLogView::Cleared, FReceiver.get(), [this] { OnCleared(); });
    QObject::connect(view, &TChatLogView::SelectionChanged, FReceiver.get(),
                     [this] { OnSelectionChanged(); });
}

// FReceiver is declared last and so is destroyed first, which ends the connections before the
// table their handlers use is gone.
TChatLogAccessible::~TChatLogAccessible() = default;

void TChatLogAccessible::Install() {
    // The static's initializer runs once, so later calls register nothing.
    static const bool installed = [] {
        QAccessible::installFactory(ChatLogFactory);
        return true;
    }();
    (void)installed;
}

TChatLogView* TChatLogAccessible::View() const {
    // The constructor takes nothing but a TChatLogView, so the unchecked cast holds.
    return static_cast<TChatLogView*>(widget());
}

QAccessible::State TChatLogAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString TChatLogAccessible::text(QAccessible::Text type) const {
    QString result = QAccessibleWidget::text(type);
    // The default name steps in only where the widget has none of its own.
    if (type == QAccessible::Name && result.isEmpty())
        result = QStringLiteral("Chatverlauf");
    return result;
}

void* TChatLogAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The text interface is a second base class, so the void pointer must be made from exactly
    // that base; a plain this would point to the wrong part of the object.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// Lines are never changed once shown: the table grows at its end, loses
// lines at its start when the log lets its oldest go, and starts again when
// the log is cleared.
void TChatLogAccessible::SyncStarts() const {
    const TChatLogView* view = View();
    const qsizetype base = view->Log().Store().FirstLineNumber();
    // How many lines at the start of the table have left the store since the last sync.
    const qsizetype gone = base - FBase;
    // Some lines stay. With "abc" and "de" the table is 0, 4, 7; when "abc" goes, 4 characters are
    // dropped, its break included, and 4, 7 remain. LineStart subtracts the front entry, so the
    // rest needs no rewriting.
    if (gone > 0 && gone < LineCount()) {
        if (QAccessible::isActive())
            FDroppedChars += LineStart(gone);
        FStarts.erase(FStarts.begin(), FStarts.begin() + gone);
    } else if (gone != 0) {
        // No line of the table is left. The last line had no break after it, hence one character
        // less than its end entry says.
        if (QAccessible::isActive() && gone > 0 && LineCount() > 0)
            FDroppedChars += LineStart(LineCount()) - 1;
        FStarts.assign(1, 0);
    }
    FBase = base;
    const qsizetype shown = view->ShownLineCount();
    // A table longer than what the view shows cannot be trimmed to fit, so it is built anew by the
    // loop below.
    if (shown < LineCount())
        FStarts.assign(1, 0);
    // Only lines not yet in the table are measured; each entry is the one before plus the line's
    // length and 1 for its break.
    for (qsizetype line = LineCount(); line < shown; ++line)
        FStarts.push_back(FStarts.back() + view->Log().Store().LineLength(line) + 1);
}

int TChatLogAccessible::characterCount() const {
    SyncStarts();
    // The end entry counts a break after the last line that the text does not have: "abc" and "de"
    // end at 7, but "abc\nde" has 6 characters.
    return LineCount() == 0 ? 0 : ToInt(LineStart(LineCount()) - 1);
}

// The line that holds an offset, or -1 for an empty table. The table must be in sync.
qsizetype TChatLogAccessible::LineOf(int offset) const {
    const qsizetype count = LineCount();
    if (count == 0)
        return -1;
    // The end entry is left out of the search, so that the offset at the very end still finds the
    // last line.
    const auto end = FStarts.begin() + count;
    const qint64 key = FStarts.front() + offset;
    const qsizetype line = std::upper_bound(FStarts.begin(), end, key) - FStarts.begin();
    return std::clamp<qsizetype>(line - 1, 0, count - 1);
}

TChatLogView::TPlace TChatLogAccessible::PlaceOf(int offset) const {
    SyncStarts();
    const qsizetype line = LineOf(offset);
    if (line < 0)
        return {};
    const qint64 column = qint64(offset) - LineStart(line);
    // The offset of a line break becomes the column just after the line's last character; an
    // offset out of range lands on the nearest end of the text.
    return {line, int(std::clamp<qint64>(column, 0, View()->Log().Store().LineLength(line)))};
}

int TChatLogAccessible::OffsetOf(TChatLogView::TPlace place) const {
    SyncStarts();
    // A place outside the shown lines, such as the empty one with a negative line, counts as the
    // start of the text.
    if (place.Line < 0 || place.Line >= LineCount())
        return 0;
    const int column = std::clamp(place.Column, 0, View()->Log().Store().LineLength(place.Line));
    return ToInt(LineStart(place.Line) + column);
}

QString TChatLogAccessible::text(int startOffset, int endOffset) const {
    // Also syncs the table, which the loop below reads directly.
    const int count = characterCount();
    const int start = std::clamp(startOffset, 0, count);
    const int end = std::clamp(endOffset, 0, count);
    QString result;
    if (start >= end)
        return result;
    result.reserve(end - start);
    const TChatLogView* view = View();
    for (qsizetype line = LineOf(start); line < LineCount() && LineStart(line) < end; ++line) {
        const qint64 lineStart = LineStart(line);
        const qint64 from = std::max<qint64>(start - lineStart, 0);
        const qint64 to = std::min<qint64>(end - lineStart, view->Log().Store().LineLength(line));
        if (to > from)
            result += view->Log().Store().LineText(line).mid(from, to - from);
        // The line break after the line, if it is in the range.
        if (line + 1 < LineCount() && LineStart(line + 1) - 1 >= start &&
            LineStart(line + 1) - 1 < end)
            result += QLatin1Char('\n');
    }
    return result;
}

// The piece of the text of a kind that holds the offset. Words, sentences
// and characters never reach over a line break; lines and paragraphs are the
// log's lines, each with its line break. At the very end of the text only
// lines have a piece: the caret's line is the last one.
TChatLogAccessible::TSpan TChatLogAccessible::SpanAt(int offset,
                                                     QAccessible::TextBoundaryType type) const {
    const int count = characterCount();
    if (type == QAccessible::NoBoundary)
        return {0, count};
    const bool lines = type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary;
    // Past the last character there is no word, sentence or character, only an empty piece at the
    // end.
    if (offset >= count && !(lines && count > 0))
        return {count, count};
    const qsizetype line = LineOf(std::min(offset, count - 1));
    const qint64 lineStart = LineStart(line);
    // The next line's start includes this line's break; the last line has none, so 1 comes off.
    const qint64 lineEnd = LineStart(line + 1) - (line + 1 == LineCount() ? 1 : 0);
    if (lines)
        return {ToInt(lineStart), ToInt(lineEnd)};

    // The finder sees one line with its break, which keeps pieces inside the line and its work
    // independent of the log's length.
    QString window = View()->Log().Store().LineText(line);
    if (line + 1 < LineCount())
        window += QLatin1Char('\n');
    const QTextBoundaryFinder::BoundaryType kind =
        type == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
        : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                            : QTextBoundaryFinder::Sentence;
    // As Qt's own text interfaces: pieces end where an item starts or ends,
    // so that a word and the blanks after it are two pieces.
    const auto edges = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
    QTextBoundaryFinder finder(kind, window);
    const int length = int(window.size());
    finder.setPosition(int(offset - lineStart));
    // Back to the nearest edge at or before the offset. In "ab cd", offset 1 goes back to 0, while
    // offset 2 is already an edge and starts the blank.
    while (finder.position() > 0 && !(finder.isAtBoundary() && (finder.boundaryReasons() & edges)))
        finder.toPreviousBoundary();
    const int start = int(std::max<qsizetype>(finder.position(), 0));
    int end = length;
    // On to the next edge; without one before the end, the piece runs to the end of the window.
    while (finder.toNextBoundary() >= 0 && finder.position() < length) {
        if (finder.boundaryReasons() & edges) {
            end = int(finder.position());
            break;
        }
    }
    // A piece has at least one character, so that a reader stepping from piece to piece moves on.
    return {ToInt(lineStart + start), ToInt(lineStart + std::max(end, start + 1))};
}

// An offset of -2 stands for the caret; one outside the text is refused,
// with both ends -1.
bool TChatLogAccessible::InText(int& offset, int* startOffset, int* endOffset) const {
    // Written back through the reference, so the caller goes on with the real offset.
    if (offset == -2)
        offset = cursorPosition();
    if (offset >= 0 && offset <= characterCount())
        return true;
    *startOffset = *endOffset = -1;
    return false;
}

QString TChatLogAccessible::Spanned(TSpan span, int* startOffset, int* endOffset) const {
    *startOffset = span.Start;
    *endOffset = span.End;
    return text(span.Start, span.End);
}

QString TChatLogAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
    if (!InText(offset, startOffset, endOffset))
        return {};
    return Spanned(SpanAt(offset, boundaryType), startOffset, endOffset);
}

QString TChatLogAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
    if (!InText(offset, startOffset, endOffset))
        return {};
    const TSpan at = SpanAt(offset, boundaryType);
    if (at.Start == 0)
        return Spanned({0, 0}, startOffset, endOffset);
    // The character just before this piece belongs to the one before it. For lines of "abc\nde",
    // offset 4 lies in 4 to 6, and offset 3 then gives "abc\n".
    return Spanned(SpanAt(at.Start - 1, boundaryType), startOffset, endOffset);
}

QString TChatLogAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
    if (!InText(offset, startOffset, endOffset))
        return {};
    const TSpan at = SpanAt(offset, boundaryType);
    const int count = characterCount();
    // Nothing follows the last piece: the answer is an empty span at the end of the text.
    if (at.End >= count)
        return Spanned({count, count}, startOffset, endOffset);
    return Spanned(SpanAt(at.End, boundaryType), startOffset, endOffset);
}

TChatLogAccessible::TSpan TChatLogAccessible::CurrentSelection() const {
    TChatLogView::TPlace start;
    TChatLogView::TPlace end;
    if (!View()->SelectionRange(start, end))
        return {-1, -1};
    return {OffsetOf(start), OffsetOf(end)};
}

int TChatLogAccessible::selectionCount() const {
    return View()->HasSelection() ? 1 : 0;
}

void TChatLogAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    // No selection, or an index other than 0, is -1 inside this class but is reported as 0 and 0.
    const TSpan span = selectionIndex == 0 ? CurrentSelection() : TSpan{-1, -1};
    *startOffset = std::max(span.Start, 0);
    *endOffset = std::max(span.End, 0);
}

void TChatLogAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0)
        return;
    // An empty range means no selection; other offsets are clamped to the text by PlaceOf.
    if (startOffset == endOffset)
        View()->ClearSelection();
    else
        View()->Select(PlaceOf(startOffset), PlaceOf(endOffset));
}

// The log holds one selection: a new one replaces it.
void TChatLogAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void TChatLogAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0)
        View()->ClearSelection();
}

// The caret stays at the end of the log, where each write puts it.
int TChatLogAccessible::cursorPosition() const {
    return characterCount();
}

// A request to move the caret is ignored, as its position is computed from the text's length.
void TChatLogAccessible::setCursorPosition(int) {}

QRect TChatLogAccessible::characterRect(int offset) const {
    // The offset just past the last character is allowed, since the caret stands there.
    if (offset < 0 || offset > characterCount())
        return {};
    const QRect rect = View()->CharacterRect(PlaceOf(offset));
    if (rect.isEmpty())
        return {};
    // The view answers in viewport coordinates, while Qt's interface wants screen coordinates.
    return rect.translated(View()->viewport()->mapToGlobal(QPoint(0, 0)));
}

int TChatLogAccessible::offsetAtPoint(const QPoint& point) const {
    QWidget* viewport = View()->viewport();
    const QPoint local = viewport->mapFromGlobal(point);
    if (!viewport->rect().contains(local))
        return -1;
    const TChatLogView::TPlace place = View()->PlaceAt(local);
    return place.Line < 0 ? -1 : OffsetOf(place);
}

void TChatLogAccessible::scrollToSubstring(int startIndex, int) {
    const qsizetype line = PlaceOf(startIndex).Line;
    if (line >= 0)
        View()->ShowLine(line);
}

// The colours: the prefix is black, the message and its line break are in
// the line's colour.
QString TChatLogAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    const int count = characterCount();
    if (offset < 0 || offset >= count) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const TSpan line = SpanAt(offset, QAccessible::LineBoundary);
    const qsizetype index = LineOf(offset);
    // Limited to the line's end. For a line from 100 with a prefix of 12, offset 105 reports 100
    // to 112 in black, and offset 112 the rest in the line's colour.
    const int prefixEnd =
        std::min(line.Start + View()->Log().Store().PrefixLength(index), line.End);
    const bool inPrefix = offset < prefixEnd;
    *startOffset = inPrefix ? line.Start : prefixEnd;
    *endOffset = inPrefix ? prefixEnd : line.End;
    const QColor color =
        TChatLogView::Color(inPrefix ? TLineColor::Black : View()->Log().Store().LineColor(index));
    return QStringLiteral("color:rgb(%1,%2,%3);")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue());
}

// Nothing of this runs while no assistive technology listens: the table
// of line starts catches up at the next question instead.
void TChatLogAccessible::OnLinesShown(qsizetype first) {
    if (!QAccessible::isActive())
        return;
    SyncStarts();
    // The removal is told before the insertion, whose position already counts from the shortened
    // text.
    if (FDroppedChars > 0) {
        // The oldest lines went to make room: the text lost its start.
        QAccessibleTextRemoveEvent event(View(), 0, QString(ToInt(FDroppedChars), u' '));
        FDroppedChars = 0;
        QAccessible::updateAccessibility(&event);
    }
    if (first < 0 || first >= LineCount())
        return;
    // After earlier lines, the new text starts with the break that ends the
    // line before it.
    const int position = first == 0 ? 0 : ToInt(LineStart(first) - 1);
    // With "abc" shown and "de" added, the position is 3 and the inserted text is "\nde".
    QAccessibleTextInsertEvent event(View(), position, text(position, characterCount()));
    QAccessible::updateAccessibility(&event);
}

void TChatLogAccessible::OnAboutToClear() {
    // Measured now, because after the clearing the length can no longer be found.
    FRemovedChars = QAccessible::isActive() ? characterCount() : 0;
}

void TChatLogAccessible::OnCleared() {
    // The table and its base are reset even while nobody listens, so that the next sync does not
    // take the cleared lines for lines that left at the start.
    FStarts.assign(1, 0);
    FBase = View()->Log().Store().FirstLineNumber();
    FDroppedChars = 0;
    const int removed = FRemovedChars;
    FRemovedChars = 0;
    if (!QAccessible::isActive() || removed <= 0)
        return;
    // The text is gone: its length is what a reader needs, as Qt's own text
    // edits report it.
    QAccessibleTextRemoveEvent event(View(), 0, QString(removed, QLatin1Char(' ')));
    QAccessible::updateAccessibility(&event);
}

void TChatLogAccessible::OnSelectionChanged() {
    if (!QAccessible::isActive()) {
        // Changes go untold meanwhile; this value equals no real selection, so the first change
        // after listening resumes is reported.
        FReportedSelection = kUnknown;
        return;
    }
    const TSpan now = CurrentSelection();
    // The view may signal a change that leaves the offsets as they were; that is not told again.
    if (now == FReportedSelection)
        return;
    FReportedSelection = now;
    QAccessibleTextSelectionEvent event(View(), now.Start, now.End);
    event.setCursorPosition(characterCount());
    QAccessible::updateAccessibility(&event);
}
