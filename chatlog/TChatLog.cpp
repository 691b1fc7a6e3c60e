#include "TChatLog.h"

#include <QLocale>
#include <algorithm>
#include <utility>

namespace {

bool Named(QStringView category, std::string_view name) {
    return category == QLatin1StringView(name.data(), qsizetype(name.size()));
}

bool Named(std::string_view category, std::string_view name) {
    return category == name;
}

// The table's entries compared one by one, each name a constant: a line of
// a flood costs a few integer compares, not a loop of memory compares.
template <typename TText, std::size_t... Index>
TLineColor ColorOf(const TText& category, std::index_sequence<Index...>) {
    TLineColor color = TLineColor::Black;
    (void)((Named(category, kCategoryColors[Index].Category) &&
            (color = kCategoryColors[Index].Color, true)) ||
           ...);
    return color;
}

template <typename TText> TLineColor ColorOf(const TText& category) {
    return ColorOf(category, std::make_index_sequence<kCategoryColors.size()>());
}

// The long time format of the user's locale, hours to seconds, without the
// time zone that Qt's long format appends.
QString LongTimeFormat() {
    const QString format = QLocale().timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (QChar ch : format) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && ch == QLatin1Char('t'))
            continue;
        result += ch;
    }
    return result.trimmed();
}

// The second in the locale's long time format, which is looked up when the
// first stamp is shown.
TChatLogStore::TStampText LocaleStampText() {
    return [format = QString()](int second) mutable {
        if (format.isEmpty())
            format = LongTimeFormat();
        return QLatin1Char('[') +
               QLocale().toString(QTime::fromMSecsSinceStartOfDay(second * 1000), format) +
               QStringLiteral("]  ");
    };
}

} // namespace

const QString TChatLog::kFullText =
    QStringLiteral("Der Chatpuffer ist voll: die ältesten Zeilen werden ab jetzt verworfen.");

TChatLog::TChatLog(QObject* parent) : QObject(parent) {
    FStore.SetStampText(LocaleStampText());
}

TChatLog::~TChatLog() = default;

TLineColor TChatLog::CategoryColor(std::string_view category) {
    return ColorOf(category);
}

TLineColor TChatLog::CategoryColor(QStringView category) {
    return ColorOf(category);
}

void TChatLog::SetStampText(TChatLogStore::TStampText text) {
    FStore.SetStampText(std::move(text));
    emit StampTextChanged();
}

// The second of the day at which a line arrived, or none while stamping is
// off: the setting counts at the moment the line is written. Within a round
// it is the one read at its start and followed since, so that a round reads
// the setting once instead of once a line.
inline int TChatLog::StampOf(int arrivalMSecs) const {
    const bool stamping = FRoundDepth == 0 && StampSetting ? StampSetting() : FStamping;
    if (!stamping)
        return TChatLogStore::kNoStamp;
    const int msecs = arrivalMSecs == kNow ? Clock().msecsSinceStartOfDay() : arrivalMSecs;
    return std::clamp(msecs, 0, 86399999) / 1000;
}

void TChatLog::AddLine(QStringView text, QStringView category, int arrivalMSecs) {
    Write(StampOf(arrivalMSecs), text, ColorOf(category));
}

void TChatLog::AddLine(std::string_view bytes, std::string_view category, int arrivalMSecs) {
    Write(StampOf(arrivalMSecs), bytes, ColorOf(category));
}

void TChatLog::AddLine(std::initializer_list<std::string_view> pieces, std::string_view category,
                       int arrivalMSecs) {
    Write(StampOf(arrivalMSecs), pieces, ColorOf(category));
}

void TChatLog::Append(int stamp, QStringView text, TLineColor color) {
    Write(stamp, text, color);
}

void TChatLog::Append(int stamp, std::string_view text, TLineColor color) {
    Write(stamp, text, color);
}

void TChatLog::Append(int stamp, std::initializer_list<std::string_view> pieces, TLineColor color) {
    Write(stamp, pieces, color);
}

template <typename TText> void TChatLog::Write(int stamp, const TText& text, TLineColor color) {
    if (!FRoundPending) {
        FRoundPending = true;
        emit RoundStarting();
    }
    FStore.Append(stamp, text, color);
    // The first time the full log lets its oldest lines go, it says so.
    if (FStore.TakeDropNotice())
        AddLine(kFullText, u"PELBO");
    if (FRoundDepth == 0)
        CloseRound();
}

void TChatLog::OpenRound() {
    if (FRoundDepth++ == 0 && StampSetting)
        FStamping = StampSetting();
}

void TChatLog::CloseRound() {
    if (FRoundDepth > 0 && --FRoundDepth > 0)
        return;
    if (!FRoundPending)
        return;
    FRoundPending = false;
    emit RoundClosed();
}

void TChatLog::Clear() {
    emit AboutToClear();
    FStore.Clear();
    emit Cleared();
}
