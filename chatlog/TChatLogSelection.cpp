/*
 * Builds the text of a stretch of log lines, and offers it to the clipboard so that it is read
 * from the store at each request. The offer keeps line numbers, not text, so every query first
 * asks Offered() whether those numbers still mean the same lines. Staleness is never undone.
 */
#include "TChatLogSelection.h"

#include <algorithm>

namespace {

const QString kPlainText = QStringLiteral("text/plain");

} // namespace

QString StretchText(const TChatLogStore& store, const TLogStretch& stretch) {
    const qsizetype first = store.FirstLineNumber();
    QString result;
    QString text;
    for (qsizetype line = stretch.FromLine; line <= stretch.ToLine; ++line) {
        store.LineTextInto(line - first, text);
        const qsizetype start = line == stretch.FromLine ? stretch.FromColumn : 0;
        const qsizetype end = line == stretch.ToLine ? stretch.ToColumn : text.size();
        if (line > stretch.FromLine)
            result += QLatin1Char('\n');
        // The end column is exclusive: 3 to 7 gives four characters. A negative length would make
        // mid() take the rest of the line.
        result += QStringView(text).mid(start, std::max<qsizetype>(0, end - start));
    }
    return result;
}

TChatLogSelection::TChatLogSelection(const TChatLog& log, const TLogStretch& stretch)
    : FLog(&log), FStretch(stretch) {
    // Line numbers start again after a clear, and stamps are text only
    // when read: either would make the same stretch read another text.
    const auto stale = [this] { FStale = true; };
    connect(&log, &TChatLog::AboutToClear, this, stale);
    connect(&log, &TChatLog::StampTextChanged, this, stale);
}

bool TChatLogSelection::Offered() const {
    if (FStale || !FLog)
        return false;
    const TChatLogStore& store = FLog->Store();
    const qsizetype first = store.FirstLineNumber();
    // With first at 100 and 50 lines kept, 100 to 149 pass.
    return FStretch.FromLine >= first && FStretch.FromLine <= FStretch.ToLine &&
           FStretch.ToLine < first + store.LineCount();
}

QStringList TChatLogSelection::formats() const {
    return Offered() ? QStringList{kPlainText} : QStringList();
}

bool TChatLogSelection::hasFormat(const QString& mimeType) const {
    return mimeType == kPlainText && Offered();
}

// QMimeData turns the text into UTF-8 bytes where bytes are asked for.
QVariant TChatLogSelection::retrieveData(const QString& mimeType, QMetaType type) const {
    Q_UNUSED(type);
    if (mimeType != kPlainText || !Offered())
        return {};
    return StretchText(FLog->Store(), FStretch);
}
