#include "TImageList.h"

// Placeholder bodies: replaced by the icons from the resource system.
TImageList TImageList::ClientImages() {
    TImageList list;
    for (int i = 0; i < 22; ++i) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        list.Add(pixmap);
    }
    return list;
}

QStringList ClientImageNames() {
    QStringList names;
    for (const char* tag : {"Default", "[CHAT]", "[DRTL]", "[D2DV]", "[D2XP]", "[STAR]", "[SEXP]", "[SSHR]",
                            "[W2BN]", "[WAR3]", "[W3XP]"}) {
        names << QString::fromLatin1(tag) << QString::fromLatin1(tag) + QStringLiteral("_timeout");
    }
    return names;
}
