/*
 * Draws a rectangle's four edges one pixel wide in two colours; the second colour takes the
 * top-right and bottom-left corners.
 */
#include "Frame3D.h"

#include <QPainter>
#include <QRect>

void Frame3D(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    painter.setPen(topLeft);
    painter.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    painter.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    painter.setPen(bottomRight);
    painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
}
