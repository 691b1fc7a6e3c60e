#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// A font of the layout: sizes are character heights in pixels; a face
// that is missing falls back to a sans-serif one.
QFont LayoutFont(int pixelSize, bool bold = false,
                 const QString& family = QStringLiteral("MS Sans Serif"));
