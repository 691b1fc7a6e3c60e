/*
 * Chooses a drawing by font and character together and places it by offsets from the centre of the
 * rect, or from its lower right corner for the size grip. Pen and antialiasing changes stay inside
 * the save and restore pair, so a new branch must not return early.
 */
#include "TSymbolFont.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QString>

void DrawSymbol(QPainter& painter, const QRect& rect, TSymbolFont font, QChar glyph,
                const QColor& color, bool bold) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // QRect::center() rounds down on an even size: a 20 by 20 rect at the origin has its centre at
    // 9, 9.
    const QPoint c = rect.center();
    const int pen = bold ? 2 : 1;
    // A character outside Latin-1 becomes 0 here, matches no drawn glyph and ends in drawText,
    // which uses the original glyph.
    const char ch = glyph.toLatin1();
    if (font == TSymbolFont::Webdings && ch == ';') {
        // pause: two bars
        painter.fillRect(c.x() - 4, c.y() - 4, 3, 9, color);
        // The bars cover columns -4 to -2 and 1 to 3 from the centre, which leaves a gap of two
        // pixels.
        painter.fillRect(c.x() + 1, c.y() - 4, 3, 9, color);
    } else if (font == TSymbolFont::Webdings && ch == '4') {
        // play: a triangle pointing right
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.moveTo(c.x() - 3, c.y() - 5);
        path.lineTo(c.x() + 4, c.y());
        path.lineTo(c.x() - 3, c.y() + 5);
        path.closeSubpath();
        painter.fillPath(path, color);
    } else if (font == TSymbolFont::Webdings && ch == 'r') {
        // close: a cross
        painter.setPen(QPen(color, pen));
        painter.drawLine(c.x() - 4, c.y() - 4, c.x() + 4, c.y() + 4);
        painter.drawLine(c.x() - 4, c.y() + 4, c.x() + 4, c.y() - 4);
    } else if (font == TSymbolFont::Webdings && ch == '0') {
        // minimise: a bar at the bottom
        painter.fillRect(c.x() - 4, c.y() + 2, 9, pen + 1, color);
    } else if (font == TSymbolFont::Marlett && ch == 'p') {
        // size grip: three diagonal strokes in the lower right corner
        painter.setPen(QPen(color, 1));
        const int right = rect.right() - 2;
        const int bottom = rect.bottom() - 2;
        for (int i = 0; i < 3; ++i) {
            // d is 3, 7 and 11: each stroke runs from d pixels left of the corner to d pixels
            // above it, and a second line one pixel nearer the corner thickens it.
            const int d = 3 + 4 * i;
            painter.drawLine(right - d, bottom, right, bottom - d);
            painter.drawLine(right - d + 1, bottom, right, bottom - d + 1);
        }
    } else if (font == TSymbolFont::Marlett && ch == 't') {
        // hide: a small triangle pointing up
        QPainterPath path;
        path.moveTo(c.x() - 3, c.y() + 2);
        path.lineTo(c.x() + 4, c.y() + 2);
        // The base runs from -3 to 4, so its middle, and with it the tip, lies at 0.5.
        path.lineTo(c.x() + 0.5, c.y() - 2);
        path.closeSubpath();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(path, color);
    } else {
        painter.setPen(color);
        painter.drawText(rect, Qt::AlignCenter, QString(glyph));
    }
    painter.restore();
}
