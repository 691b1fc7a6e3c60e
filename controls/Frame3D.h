#pragma once

// The one-pixel three-dimensional frames of panels and buttons, in the
// classic 3D colours.

#include <QColor>

class QPainter;
class QRect;

inline const QColor kButtonFace(0xD4, 0xD0, 0xC8);
inline const QColor kHighlight(0xFF, 0xFF, 0xFF);
inline const QColor kShadow(0x80, 0x80, 0x80);
inline const QColor kDarkShadow(0x00, 0x00, 0x00);

// topLeft on the top and left edges of r, bottomRight on the bottom and right ones.
void Frame3D(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight);
