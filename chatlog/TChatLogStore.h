#pragma once

#include "LineColor.h"

#include <QString>
#include <QStringView>
#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

// The chat log's lines, without a widget: every line kept as Windows-1252
// bytes (the wire's code page, one byte a character) in buffers of a
// mebibyte, with a record of eight bytes a line in pages of 16,384 records.
// Buffers and pages are never copied to grow, and the oldest go from the
// front one by one, so that appending costs the same at line 1 and at line
// 5,000,000, without an allocation per line. A time stamp is kept as its
// second of the day, once for the run of lines that share it, and becomes
// text only when a line is read: drawn, copied or saved.
//
// The store keeps every line up to LineLimit() lines or ByteLimit() bytes of
// text, whichever comes first; past that the oldest lines go. An ordinary
// line costs some 80 bytes (its text and its record), so 5,000,000 lines
// are some 400 MB: a small part of an ordinary machine, and two days of a
// channel that talks thirty lines a second. The byte bound keeps a server
// that sends only long lines near the same size.
//
// Lines are numbered from 0, the oldest kept; FirstLineNumber() says how
// many were written before it since the store was created or cleared.
class TChatLogStore {
public:
    static constexpr qsizetype kLineLimit = 5'000'000;
    static constexpr qsizetype kByteLimit = qsizetype(512) << 20;
    // The stamp of a line that has none.
    static constexpr int kNoStamp = -1;
    // The text in front of a line for its stamp, a second of the day.
    using TStampText = std::function<QString(int second)>;

    TChatLogStore();
    ~TChatLogStore();
    TChatLogStore(const TChatLogStore&) = delete;
    TChatLogStore& operator=(const TChatLogStore&) = delete;

    // How stamps read; "[hh:mm:ss]  " unless set.
    void SetStampText(TStampText text);

    // Appends a line with its stamp (a second of the day, or kNoStamp). Line
    // breaks inside the text become blanks: one entry stays one line.
    void Append(int stamp, QStringView text, TLineColor color);
    // The same for a text given as its Windows-1252 bytes, without decoding.
    void Append(int stamp, std::string_view text, TLineColor color);
    // The bytes given in pieces, written one after the other: a line put
    // together from a message's fields needs no buffer of its own.
    void Append(int stamp, std::initializer_list<std::string_view> pieces, TLineColor color);
    // Empties the store and gives its memory back to the system.
    void Clear();

    qsizetype LineCount() const { return FEnd - FFirst; }
    qsizetype FirstLineNumber() const { return FFirst; }
    // A line as shown, saved and copied: its stamp's text and its message.
    QString LineText(qsizetype line) const;
    // The same into text, in the memory it has.
    void LineTextInto(qsizetype line, QString& text) const;
    // The length of LineText(line), without decoding it.
    int LineLength(qsizetype line) const;
    // Appends a line's bytes as saved (Windows-1252, no line break) to out.
    void AppendLineBytes(qsizetype line, std::string& out) const;
    // The length of the stamp's text in front of the line; 0 without one.
    int PrefixLength(qsizetype line) const;
    TLineColor LineColor(qsizetype line) const;

    // The bounds, smaller in tests; the oldest lines go at the next append.
    qsizetype LineLimit() const { return FLineLimit; }
    qsizetype ByteLimit() const { return FByteLimit; }
    void SetLimits(qsizetype lines, qsizetype bytes);
    // True once after the store first let its oldest lines go (since it was
    // created or cleared), so that the log can say so in one line.
    bool TakeDropNotice();
    // Bytes of text kept, and what the store holds in all.
    qsizetype KeptBytes() const { return FKeptBytes; }
    std::size_t StoreBytes() const;

private:
    // Eight bytes a line; its length is where the next line starts.
    struct TLine {
        quint32 Start;
        std::underlying_type_t<TLineColor> Color; // a TLineColor
        quint8 Flags;
    };
    static constexpr quint8 kWide = 1;    // holds characters outside the code page
    static constexpr quint8 kStamped = 2; // the stamp of the run in force at it
    // The stamp of the stamped lines from FirstLine on.
    struct TStampRun {
        qsizetype FirstLine;
        int Second;
    };
    // The text of the stamp read last, and its bytes as saved.
    struct TStampCache {
        int Second = kNoStamp;
        QString Text;
        std::string Bytes;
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

    const TLine& Record(qsizetype absolute) const;
    std::size_t ChunkOf(qsizetype absolute) const;
    std::string_view Bytes(qsizetype absolute) const;
    const TStampCache& StampOf(qsizetype absolute) const;
    void StartChunk(std::size_t room);
    TLine& NewLine(int stamp, std::size_t textSize, TLineColor color, char*& out);
    void WideLine(TLine& line, QStringView text, char*& out);
    void EndLine(const char* out);
    void DropOldest();

    std::deque<TChunk> FChunks;
    std::deque<std::unique_ptr<TLine[]>> FPages;
    // FChunks.back() and FPages.back(), where a new line goes: the oldest
    // go from the front, so these stay until the store is cleared.
    TChunk* FNewestChunk = nullptr;
    TLine* FNewestPage = nullptr;
    std::deque<TStampRun> FStamps;
    TStampText FStampText;
    mutable TStampCache FStampCache;
    qsizetype FPageOrigin = 0; // absolute index of the first page's first line
    qsizetype FFirst = 0;      // absolute index of the oldest line kept
    qsizetype FEnd = 0;        // absolute index after the newest line
    qsizetype FKeptBytes = 0;
    // The messages that hold characters outside the code page (only the
    // program's own texts can), as given, by absolute index.
    std::unordered_map<qsizetype, QString> FWide;
    qsizetype FLineLimit = kLineLimit;
    qsizetype FByteLimit = kByteLimit;
    bool FDropped = false;
    bool FDropNotice = false;
};
