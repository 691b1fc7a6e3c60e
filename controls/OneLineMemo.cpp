#include "OneLineMemo.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

void JoinLineBreaks(QPlainTextEdit* edit) {
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
        QTextDocument* document = edit->document();
        if (document->blockCount() < 2)
            return;
        // Each CR, LF or CR LF that entered made a block of its own; the
        // blank takes the separator's place, so the caret stays where it was.
        QTextCursor cursor(document);
        cursor.joinPreviousEditBlock();
        while (document->blockCount() > 1) {
            const int second = document->firstBlock().next().position();
            cursor.setPosition(second - 1);
            cursor.setPosition(second, QTextCursor::KeepAnchor);
            cursor.insertText(QStringLiteral(" "));
        }
        cursor.endEditBlock();
    });
}

QString TypedText(const QPlainTextEdit* edit) {
    QString text = edit->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}
