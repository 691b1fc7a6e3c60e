/*
 * Paints a button from the state QAbstractButton keeps: pressed or checked, under the pointer,
 * enabled. The setters and the pointer handlers only store values or ask for a repaint; paintEvent
 * works out the look anew, first the background, then the frame, then the caption.
 */
#include "TSpeedButton.h"

#include "Frame3D.h"

#include <QPainter>

TSpeedButton::TSpeedButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TSpeedButton::SetFlat(bool flat) {
    FFlat = flat;
    update();
}

void TSpeedButton::SetTransparent(bool transparent) {
    FTransparent = transparent;
    update();
}

void TSpeedButton::SetSymbolFont(TSymbolFont font) {
    FSymbolFont = font;
    update();
}

void TSpeedButton::SetFontColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, color);
    setPalette(p);
}

void TSpeedButton::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void TSpeedButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

void TSpeedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    // A checked button looks pressed, so a toggle stays sunken after the mouse button is released.
    const bool down = isDown() || isChecked();
    const bool hot = underMouse() && isEnabled();
    if (!FTransparent)
        painter.fillRect(r, kButtonFace);
    if (!FFlat) {
        // The second frame lies one pixel inside the first, and the pressed state puts the dark
        // colours where the raised one has the light.
        if (down) {
            Frame3D(painter, r, kDarkShadow, kHighlight);
            Frame3D(painter, r.adjusted(1, 1, -1, -1), kShadow, kButtonFace);
        } else {
            Frame3D(painter, r, kHighlight, kDarkShadow);
            Frame3D(painter, r.adjusted(1, 1, -1, -1), kButtonFace, kShadow);
        }
    } else if (down) {
        Frame3D(painter, r, kShadow, kHighlight);
    } else if (hot) {
        Frame3D(painter, r, kHighlight, kShadow);
    }
    // The caption moves one pixel right and down with a pressed button, while the frame stays on
    // r.
    const QRect face = down ? r.translated(1, 1) : r;
    const QColor color = palette().color(QPalette::ButtonText);
    if (!isEnabled()) {
        painter.setFont(font());
        painter.setPen(kHighlight);
        // The light copy goes first, one pixel lower and to the right, and the grey text over it
        // makes the caption look engraved. In the other order the light copy would cover the grey.
        painter.drawText(face.translated(1, 1), Qt::AlignCenter | Qt::TextSingleLine, text());
        painter.setPen(kShadow);
        painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    if (FSymbolFont != TSymbolFont::None) {
        for (QChar ch : text())
            DrawSymbol(painter, face, FSymbolFont, ch, color, font().bold());
        return;
    }
    painter.setFont(font());
    painter.setPen(color);
    painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, text());
}
