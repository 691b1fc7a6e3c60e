#include "TImageList.h"

#include "ClientIconTable.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

QString ToQString(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// One PNG, read at its first use and kept; drawn as an icon of a single
// image is.
class TPngIconEngine : public QIconEngine {
public:
    explicit TPngIconEngine(const QString& path) : FPath(path) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        QPixmap image = Decoded();
        if (image.isNull())
            return image;
        if (image.width() > size.width() || image.height() > size.height())
            image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            image = QApplication::style()->generatedIconPixmap(mode, image, &option);
        }
        return image;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const QSize own = Decoded().size();
        return own.width() > size.width() || own.height() > size.height()
                   ? own.scaled(size, Qt::KeepAspectRatio)
                   : own;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {Decoded().size()}; }
    bool isNull() override { return Decoded().isNull(); }
    QIconEngine* clone() const override { return new TPngIconEngine(*this); }
    QString key() const override { return QStringLiteral("TPngIconEngine"); }

private:
    const QPixmap& Decoded() {
        if (!FRead) {
            FImage = ReadPng(FPath);
            FRead = true;
        }
        return FImage;
    }

    QString FPath;
    QPixmap FImage;
    bool FRead = false;
};

} // namespace

void TImageList::AddPng(const QString& path) {
    Images.emplace_back(new TPngIconEngine(path));
}

TImageList TImageList::ClientImages() {
    TImageList list;
    for (const TClientIconEntry& entry : kClientIconTable)
        list.AddPng(QStringLiteral(":/icons/") + ToQString(entry.File));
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
