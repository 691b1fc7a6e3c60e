#pragma once

#include <QString>

class QPlainTextEdit;

// A text edit used as one line: a line break that enters it (CR, LF or
// CR LF, pasted or inserted) becomes one blank, so that words stay apart.
void JoinLineBreaks(QPlainTextEdit* edit);

// The text of such an edit as typed: unlike toPlainText, it keeps the
// no-break space (U+00A0) as it is.
QString TypedText(const QPlainTextEdit* edit);
