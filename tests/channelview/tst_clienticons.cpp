/*
 * Checks that the icon names from ClientImageNames() and the pictures of
 * TImageList::ClientImages() agree; the two are tied together only by index. Each even index holds
 * a plain icon and the odd index after it the "_timeout" twin, a layout the tests rely on. Names,
 * colours and shapes are checked separately, the shapes through masks that drop the colour. The
 * emblem is read straight from the resources instead. A slot ending in _data supplies the rows
 * with which QTest runs its namesake.
 */
#include "TImageList.h"

#include <QImage>
#include <QResource>
#include <QTest>

// The icons and the emblem as the programs get them: compiled in from the
// resource library, in the order and colours of the icon-name table.
class TestClientIcons : public QObject {
    Q_OBJECT

    // The set pixels of an icon, without their colour.
    static QImage Mask(const QImage& image) {
        return image.convertToFormat(QImage::Format_ARGB32).createAlphaMask();
    }

private slots:
    void namesPairUpWithImages() {
        const QStringList names = ClientImageNames();
        QCOMPARE(names.size(), qsizetype(22));
        QCOMPARE(TImageList::ClientImages().Count(), 22);
        // A failed size check above leaves the test, so i + 1 stays in range: the last pass has i
        // = 20 and reads 21.
        for (qsizetype i = 0; i < names.size(); i += 2) {
            QVERIFY(!names[i].endsWith(QStringLiteral("_timeout")));
            QCOMPARE(names[i + 1], names[i] + QStringLiteral("_timeout"));
            QCOMPARE(names.count(names[i]), qsizetype(1));
        }
        QCOMPARE(names[0], QStringLiteral("Default"));
        QCOMPARE(names[12], QStringLiteral("[SEXP]"));
    }

    void iconIsAFramedLabelInOneColour_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("colour");
        struct Row {
            const char* Name;
            QColor Plain, Idle;
        };
        const Row rows[] = {
            {"Default", {189, 189, 189}, {123, 123, 123}}, {"[CHAT]", {255, 255, 0}, {123, 123, 0}},
            {"[DRTL]", {255, 0, 0}, {123, 0, 0}},          {"[D2DV]", {255, 0, 0}, {123, 0, 0}},
            {"[D2XP]", {255, 0, 0}, {123, 0, 0}},          {"[STAR]", {0, 255, 255}, {0, 123, 123}},
            {"[SEXP]", {0, 255, 255}, {0, 128, 128}},      {"[SSHR]", {0, 255, 255}, {0, 128, 128}},
            {"[W2BN]", {0, 255, 0}, {0, 123, 0}},          {"[WAR3]", {0, 255, 0}, {0, 123, 0}},
            {"[W3XP]", {0, 255, 0}, {0, 128, 0}},
        };
        // Row r yields the indices 2r and 2r + 1, so the rows must keep the table's order:
        // "[SEXP]" is row 6 and gets 12 and 13.
        int index = 0;
        for (const Row& row : rows) {
            const QString plain = QString::fromLatin1(row.Name);
            // clang-format off
            QTest::newRow(row.Name) << index++ << plain << row.Plain;
            QTest::newRow(qPrintable(plain + "_timeout")) << index++ << plain + QStringLiteral("_timeout") << row.Idle;
            // clang-format on
        }
    }
    void iconIsAFramedLabelInOneColour() {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QColor, colour);
        QCOMPARE(ClientImageNames().at(index), name);
        const QImage image = TImageList::ClientImages().Image(index).toImage().convertToFormat(
            QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(16, 16));
        int label = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                const bool frame = x == 0 || y == 0 || x == 15 || y == 15;
                // Frame pixels must be set, inner ones may be clear. The expected colours are
                // opaque, so a half-transparent pixel fails as well.
                if (frame || pixel.alpha() != 0) {
                    QCOMPARE(pixel, colour);
                    label += frame ? 0 : 1;
                }
            }
        }
        // Without this minimum an empty frame would pass, since the loop accepts clear inner
        // pixels.
        QVERIFY(label >= 5);
        QVERIFY(image.pixelColor(1, 1).alpha() == 0); // a gap between frame and label
    }

    void sharedAndIdleDrawingsMatch() {
        const TImageList images = TImageList::ClientImages();
        for (int i = 0; i < 22; i += 2)
            QCOMPARE(Mask(images.Image(i + 1).toImage()), Mask(images.Image(i).toImage()));
        // "[SEXP]" and "[SSHR]" share the drawing of "[STAR]", and "[W3XP]" that of "[WAR3]".
        QCOMPARE(Mask(images.Image(12).toImage()), Mask(images.Image(10).toImage()));
        QCOMPARE(Mask(images.Image(14).toImage()), Mask(images.Image(10).toImage()));
        QCOMPARE(Mask(images.Image(20).toImage()), Mask(images.Image(18).toImage()));
        // These pairs have the same plain colour, so only the drawing tells them apart.
        QVERIFY(Mask(images.Image(16).toImage()) != Mask(images.Image(18).toImage()));
        QVERIFY(Mask(images.Image(6).toImage()) != Mask(images.Image(8).toImage()));
    }

    void emblemInEverySize_data() {
        QTest::addColumn<int>("size");
        for (int size : {16, 32, 48, 256})
            QTest::addRow("%d", size) << size;
    }
    void emblemInEverySize() {
        QFETCH(int, size);
        // A missing resource gives a null image, which the size check catches.
        const QImage emblem(QStringLiteral(":/emblem/pelbo-%1.png").arg(size));
        QCOMPARE(emblem.size(), QSize(size, size));
        QVERIFY(emblem.hasAlphaChannel());
        QCOMPARE(emblem.pixelColor(size / 2, size / 3).alpha(), 255); // the bubble
        QCOMPARE(emblem.pixelColor(size - 1, size - 1).alpha(), 0);   // beside its tail
        if (size > 48)
            return;
        // The start's sizes come once more as raw pixels, stored uncompressed
        // so that they are read in place: the same pixels as the PNG.
        const QResource raw(QStringLiteral(":/emblem/pelbo-%1.rgba").arg(size));
        QVERIFY(raw.isValid());
        QCOMPARE(raw.compressionAlgorithm(), QResource::NoCompression);
        // The image below reads exactly this many bytes, for example 48 * 48 * 4 = 9216, so the
        // length is checked first.
        QCOMPARE(raw.size(), qint64(size) * size * 4);
        // This constructor wraps the resource's bytes without copying them, so they must outlive
        // the image.
        const QImage pixels(raw.data(), size, size, size * 4,
                            QImage::Format_RGBA8888_Premultiplied);
        // Both sides go to one premultiplied format, because QImage equality should not depend on
        // how each was stored.
        QCOMPARE(pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 emblem.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
};

QTEST_MAIN(TestClientIcons)
#include "tst_clienticons.moc"
