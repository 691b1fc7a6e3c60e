#pragma once

// The two symbol fonts the window's glyphs come from. Neither exists on
// Linux, so their few characters in use are drawn by hand.

#include <QChar>

class QColor;
class QPainter;
class QRect;

enum class TSymbolFont { None, Webdings, Marlett };

// Draws one character of a symbol font centred in rect; characters that are
// not drawn by hand are drawn as text.
void DrawSymbol(QPainter& painter, const QRect& rect, TSymbolFont font, QChar glyph,
                const QColor& color, bool bold);
