/*
 * Builds the client icon list and its matching list of names by walking kClientIconTable in order,
 * so index i means the same entry in both. An image that cannot be read still goes in as a null
 * pixmap, which keeps later indexes in step.
 */
#include "TImageList.h"

#include "ClientIconTable.h"

#include <QImageReader>

namespace {

QString ToQString(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TImageList TImageList::ClientImages() {
    TImageList list;
    for (const TClientIconEntry& entry : kClientIconTable)
        list.Add(ReadPng(QStringLiteral(":/icons/") + ToQString(entry.File)));
    return list;
}

QPixmap ReadPng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QStringList ClientImageNames() {
    QStringList names;
    names.reserve(static_cast<qsizetype>(kClientIconTable.size()));
    for (const TClientIconEntry& entry : kClientIconTable)
        names << ToQString(entry.Name);
    return names;
}
