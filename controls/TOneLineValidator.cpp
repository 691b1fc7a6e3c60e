/*
 * Removes CR and LF by rewriting the text in place and then accepting it, so validate never
 * refuses an input.
 */
#include "TOneLineValidator.h"

#include <QLineEdit>
#include <algorithm>
#include <limits>

QValidator::State TOneLineValidator::validate(QString& input, int& pos) const {
    const auto lineBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    if (std::none_of(input.cbegin(), input.cend(), lineBreak))
        return Acceptable;
    QString kept;
    kept.reserve(input.size());
    // Each break dropped before the cursor moves it back by one: "a\r\nb" with pos 3 becomes "ab"
    // with pos 1.
    int keptPos = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (!lineBreak(input.at(i)))
            kept.append(input.at(i));
        else if (i < pos)
            --keptPos;
    }
    input = kept;
    pos = keptPos;
    return Acceptable;
}

void MakeOneLineEdit(QLineEdit* edit) {
    edit->setValidator(new TOneLineValidator(edit));
    // Qt cuts at 32767 characters by default; nothing here asks for a limit.
    edit->setMaxLength(std::numeric_limits<int>::max());
}
