#include "LayoutFont.h"

QFont LayoutFont(int pixelSize, bool bold, const QString& family) {
    QFont font(family);
    // Faces of about the same width first, then any sans-serif one.
    if (family == QLatin1String("MS Sans Serif"))
        font.setFamilies({family, QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                          QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
