#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QString>
#include <QStringList>

// A font for tests that measure or paint text, the same whatever other fonts
// a machine has: DejaVu Sans, loaded from the files of fonts-dejavu-core (a
// package the test command installs) and asked for by that family alone, so
// that no look-alike can stand in for it. An empty family when the files are
// missing; the caller fails on that.
inline QString LoadTestFontFamily() {
    static const QString family = [] {
        const QString dir = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
        QString loaded;
        for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(dir + QLatin1String(file));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (id < 0 || families.isEmpty())
                return QString();
            loaded = families.constFirst();
        }
        return loaded;
    }();
    return family;
}

inline QFont TestFont(int pixelSize, bool bold) {
    QFont font(LoadTestFontFamily());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Whether a font resolves to the test font's family, not to a substitute.
inline bool IsTestFont(const QFont& font) {
    return !LoadTestFontFamily().isEmpty() && QFontInfo(font).family() == LoadTestFontFamily();
}
