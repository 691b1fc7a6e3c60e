#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <vector>

// A list of 16 x 16 images with transparent backgrounds, addressed by index.
class TImageList {
public:
    static constexpr int kImageSize = 16;

    int Count() const { return static_cast<int>(Images.size()); }
    void Add(const QPixmap& image) { Images.emplace_back(image); }
    // A PNG from the resource system, decoded when it is first drawn or
    // asked for: a list that no member ever needs costs no decoding.
    void AddPng(const QString& path);
    QPixmap Image(int index) const {
        return Images.at(static_cast<std::size_t>(index)).pixmap(kImageSize, kImageSize);
    }

    // The client icons from the resource system, in the order of ClientImageNames().
    static TImageList ClientImages();

    // Copies share what is decoded.
    std::vector<QIcon> Images;
};

// A PNG image, read as PNG: without asking every image plugin of the
// system whether it knows the format, which loads them all.
QPixmap ReadPng(const QString& path);

// The 22 icon names: "Default", "Default_timeout", then every client tag
// followed by its "_timeout" variant, parallel to ClientImages().
QStringList ClientImageNames();
