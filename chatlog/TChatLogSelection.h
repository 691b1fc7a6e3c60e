#pragma once

#include "TChatLog.h"

#include <QMimeData>
#include <QPointer>
#include <QString>
#include <QStringList>

// A stretch of a log's text: from a place to another in text order, each a
// line (absolute, as TChatLogStore::FirstLineNumber counts) and a character
// of its text.
struct TLogStretch {
    qsizetype FromLine = -1;
    int FromColumn = 0;
    qsizetype ToLine = -1;
    int ToColumn = 0;
};

// The stretch's text as copied, its lines joined by '\n'. The stretch must
// lie in the store's lines.
QString StretchText(const TChatLogStore& store, const TLogStretch& stretch);

// A stretch of the log offered to the clipboard without its text: the text
// is built from the log each time a program asks for it, so that selecting
// a whole log of millions of lines costs nothing until someone pastes.
//
// The clipboard owns the offer and may ask after the view is gone, so it
// keeps only the log, weakly. Once the log lets go of any of the stretch's
// lines (dropped at the bound, cleared, gone) or its stamps read otherwise,
// the text of the time of the offer is no longer there: the offer then has
// no format at all rather than another text.
class TChatLogSelection : public QMimeData {
    Q_OBJECT

public:
    TChatLogSelection(const TChatLog& log, const TLogStretch& stretch);

    // Whether the offer still has its text.
    bool Offered() const;

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QPointer<const TChatLog> FLog;
    TLogStretch FStretch;
    bool FStale = false;
};
