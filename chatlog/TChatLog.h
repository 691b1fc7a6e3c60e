#pragma once

#include "LineColor.h"
#include "TChatLogStore.h"

#include <QObject>
#include <QString>
#include <QStringView>
#include <QTime>
#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string_view>

// A category of line, as the handlers name it, and the colour its message
// is shown in. Names are exact and case-sensitive ("whisper" stays black);
// a category not in the table is black too.
struct TCategoryColor {
    std::string_view Category;
    TLineColor Color;
};

inline constexpr std::array kCategoryColors{
    TCategoryColor{"PELBO", TLineColor::Olive},  TCategoryColor{"WHISPER", TLineColor::Green},
    TCategoryColor{"CHANNEL", TLineColor::Grey}, TCategoryColor{"JOIN", TLineColor::Grey},
    TCategoryColor{"LEAVE", TLineColor::Grey},   TCategoryColor{"EMOTE", TLineColor::Grey},
    TCategoryColor{"ERROR", TLineColor::Red},    TCategoryColor{"INFO", TLineColor::Navy},
};

// No category twice (the first would hide the second), none empty, and
// every colour one of the enum's.
constexpr bool CategoriesDistinct(const auto& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].Category.empty() || int(table[i].Color) >= kLineColorCount)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (table[i].Category == table[j].Category)
                return false;
    }
    return true;
}
static_assert(CategoriesDistinct(kCategoryColors));

// The chat log as the window keeps it, without widgets: its lines (the
// store), how they are stamped and coloured, and its rounds. A round is
// what one dispatch of the server's lines writes: its lines go into the
// store at once, and its watchers hear of them once, when it closes. A line
// written outside a round is a round of its own.
//
// The views watch it through its signals and read it through Store().
class TChatLog : public QObject {
    Q_OBJECT

public:
    // The arrival of a line that the program writes itself: the clock's now.
    static constexpr int kNow = std::numeric_limits<int>::min();

    explicit TChatLog(QObject* parent = nullptr);
    ~TChatLog() override;

    const TChatLogStore& Store() const { return FStore; }
    qsizetype LineCount() const { return FStore.LineCount(); }
    QString LineText(qsizetype line) const { return FStore.LineText(line); }

    // The colour of a category's lines, from kCategoryColors.
    static TLineColor CategoryColor(std::string_view category);
    static TLineColor CategoryColor(QStringView category);

    // Writes a line of a category that arrived at a time of day (in
    // milliseconds, or kNow), stamped if stamping is on.
    void AddLine(QStringView text, QStringView category, int arrivalMSecs = kNow);
    // The same for a text and a category given as their Windows-1252 bytes.
    void AddLine(std::string_view bytes, std::string_view category, int arrivalMSecs = kNow);
    // The same for a text given in pieces, written one after the other.
    void AddLine(std::initializer_list<std::string_view> pieces, std::string_view category,
                 int arrivalMSecs = kNow);

    // Writes a line with its stamp (a second of the day, or
    // TChatLogStore::kNoStamp) and colour as given; see TChatLogStore::Append.
    void Append(int stamp, QStringView text, TLineColor color);
    void Append(int stamp, std::string_view text, TLineColor color);
    void Append(int stamp, std::initializer_list<std::string_view> pieces, TLineColor color);

    // Whether lines carry a stamp: the setting, read as each round opens
    // (a line outside a round is a round of its own); within a round,
    // SetStamping follows its changes. On where no setting is given.
    std::function<bool()> StampSetting;
    void SetStamping(bool on) { FStamping = on; }
    // The local time of day for lines written at kNow; tests set their own.
    std::function<QTime()> Clock = [] { return QTime::currentTime(); };
    // How stamps read; the locale's long time format ("[12:34:56]  ")
    // unless set.
    void SetStampText(TChatLogStore::TStampText text);

    // Rounds nest: the outermost one closes when its CloseRound comes.
    void OpenRound();
    void CloseRound();
    bool InRound() const { return FRoundDepth > 0; }

    // Empties the log and gives its memory back to the system.
    void Clear();
    // The store's bounds, smaller in tests.
    void SetLimits(qsizetype lines, qsizetype bytes) { FStore.SetLimits(lines, bytes); }

    // What the log says, once, when it first lets its oldest lines go.
    static const QString kFullText;

signals:
    // The first line of a round is about to be written.
    void RoundStarting();
    // A round that wrote lines has closed: they are all in the store.
    void RoundClosed();
    void AboutToClear();
    void Cleared();
    // The stamps read differently from now on.
    void StampTextChanged();

private:
    int StampOf(int arrivalMSecs) const;
    template <typename TText> void Write(int stamp, const TText& text, TLineColor color);

    TChatLogStore FStore;
    bool FStamping = true;
    bool FRoundPending = false;
    int FRoundDepth = 0;
};
