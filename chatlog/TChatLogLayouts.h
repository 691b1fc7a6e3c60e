#pragma once

#include "LineColor.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QTextLayout>
#include <memory>
#include <unordered_map>
#include <vector>

class QWidget;
class TChatLogStore;

// The chat log's lines laid out for the screen, by the absolute number of
// the line (FirstLineNumber() plus its line in the store), for the lines
// near the view only. Laying out costs time linear in the text whatever it
// holds: a long line is laid out in pieces of bounded length, and a piece
// that holds a long run without a blank wraps anywhere. Every row that
// continues a line starts indented, so that text inside a line can never
// pass for a line of its own. Control characters show as their Unicode
// pictures.
//
// Lines gone out of view (all of them when the width changes) wait, with
// their map entries and the memory of their layouts, to be laid out again
// for the lines that come into view: a flood shows new lines every frame
// without new layouts, entries or text buffers.
class TChatLogLayouts {
public:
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

    // Lays out the lines of store in the font of widget.
    TChatLogLayouts(const TChatLogStore& store, const QWidget& widget);
    ~TChatLogLayouts();

    // The line laid out in rows of width pixels; a new width lays out anew.
    TLaidOut& At(qsizetype absolute, int width);
    // A line that left the store: its layout waits for another.
    void Spare(qsizetype absolute);
    // Lines laid out for an earlier view go once they are well out of
    // sight: when more than twice the shown ones are kept, those outside
    // first..last.
    void Prune(qsizetype first, qsizetype last, std::size_t shown);
    // Forgets every layout (the font changed, or the log was cleared).
    void Drop();

private:
    using TLayouts = std::unordered_map<qsizetype, std::unique_ptr<TLaidOut>>;

    void LayOut(qsizetype absolute, TLaidOut& laid);
    void SpareEntry(TLayouts::iterator entry);
    const QList<QTextLayout::FormatRange>& PrefixFormats(int length);
    int Indent(QStringView prefix);

    const TChatLogStore& FStore;
    const QWidget& FWidget;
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
};
