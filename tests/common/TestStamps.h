#pragma once

#include "TChatLogStore.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

// Stamps for the tests' own prefixes: each text given gets a second of its
// own, which a log whose stamps read as TestStampText() shows as that text.
// No text, no stamp.
inline QStringList& TestStampTexts() {
    static QStringList texts;
    return texts;
}

inline int TestStamp(QStringView prefix) {
    if (prefix.isEmpty())
        return TChatLogStore::kNoStamp;
    static QHash<QString, int> seconds;
    const QString text = prefix.toString();
    const auto found = seconds.constFind(text);
    if (found != seconds.constEnd())
        return *found;
    TestStampTexts().append(text);
    return seconds[text] = int(TestStampTexts().size()) - 1;
}

inline QString TestStampText(int second) {
    return TestStampTexts().value(second);
}
