/*
 * Lets the style draw a push button without text, then paints the caption over it, as plain text
 * or as symbols.
 */
#include "TSymbolPushButton.h"

#include <QPainter>
#include <QStyleOptionButton>

TSymbolPushButton::TSymbolPushButton(TSymbolFont font, QWidget* parent)
    : QPushButton(parent), FSymbolFont(font) {}

void TSymbolPushButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Were the text left in the option, the style would draw the caption as well, beneath the one
    // painted here.
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    const QRect face = isDown() ? rect().translated(1, 1) : rect();
    const QColor color = palette().color(QPalette::ButtonText);
    if (FSymbolFont == TSymbolFont::None) {
        painter.setFont(font());
        painter.setPen(color);
        painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    for (QChar ch : text())
        DrawSymbol(painter, face, FSymbolFont, ch, color, font().bold());
}
