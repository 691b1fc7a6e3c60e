// Writes the client icons and the program's emblem as PNG files (the small
// emblems also as raw pixels, emblem/pelbo-<size>.rgba), and the
// emblem once more as the Windows icon file of the program and its
// installer (emblem/pelbo.ico) and as a scalable picture (emblem/pelbo.svg).
//
//   pelbo_icongen <resources folder>
//
// The pictures are set pixel by pixel so that every run gives the same
// files; the build embeds the committed files, and the target
// pelbo_icons_generate re-runs this program when a drawing changes.

#include "ClientIconTable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// --- The pixel font of the client icons: 5 rows, '#' set, '.' clear. ---

struct TGlyph {
    char Character;
    std::array<std::string_view, 5> Rows;
};

constexpr std::array<TGlyph, 12> kGlyphs{{
    {'?', {"###", "..#", ".##", "...", ".#."}},
    {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'O', {"###", "#.#", "#.#", "#.#", "###"}},
    {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"##.", "..#", ".#.", "#..", "###"}},
    {'C', {".##", "#..", "#..", "#..", ".##"}},
    {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}},
    {'W', {"#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {'I', {"#", "#", "#", "#", "#"}},
}};

constexpr int kGlyphHeight = 5;
constexpr int kIconSize = 16;

const TGlyph& GlyphOf(char c) {
    for (const TGlyph& glyph : kGlyphs)
        if (glyph.Character == c)
            return glyph;
    std::fprintf(stderr, "pelbo_icongen: no glyph for '%c'\n", c);
    std::exit(1);
}

int TextWidth(std::string_view text) {
    int width = 0;
    for (char c : text)
        width += static_cast<int>(GlyphOf(c).Rows[0].size()) + 1;
    return text.empty() ? 0 : width - 1; // no gap after the last glyph
}

void DrawText(QImage& image, std::string_view text, int top, QRgb colour) {
    int x = (kIconSize - TextWidth(text)) / 2;
    for (char c : text) {
        const TGlyph& glyph = GlyphOf(c);
        for (int row = 0; row < kGlyphHeight; ++row)
            for (std::size_t col = 0; col < glyph.Rows[row].size(); ++col)
                if (glyph.Rows[row][col] == '#')
                    image.setPixel(x + static_cast<int>(col), top + row, colour);
        x += static_cast<int>(glyph.Rows[0].size()) + 1;
    }
}

// One client's drawing: a frame along the cell's edge around one or two
// lines of text, all in one colour, everything else transparent.
QImage ClientIcon(std::string_view line1, std::string_view line2, QRgb colour) {
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int i = 0; i < kIconSize; ++i) {
        image.setPixel(i, 0, colour);
        image.setPixel(i, kIconSize - 1, colour);
        image.setPixel(0, i, colour);
        image.setPixel(kIconSize - 1, i, colour);
    }
    if (line2.empty()) {
        DrawText(image, line1, (kIconSize - kGlyphHeight) / 2, colour);
    } else {
        const int top = (kIconSize - (2 * kGlyphHeight + 1) + 1) / 2;
        DrawText(image, line1, top, colour);
        DrawText(image, line2, top + kGlyphHeight + 1, colour);
    }
    return image;
}

struct TClientDrawing {
    std::string_view Line1;
    std::string_view Line2;
    QRgb Plain;
    QRgb Idle;
};

// One entry per client, in the order of kClientIconTable (plain and idle pairs).
constexpr std::array<TClientDrawing, 11> kClientDrawings{{
    {"?", "", qRgb(189, 189, 189), qRgb(123, 123, 123)},
    {"BOT", "", qRgb(255, 255, 0), qRgb(123, 123, 0)},
    {"D1", "", qRgb(255, 0, 0), qRgb(123, 0, 0)},
    {"D2C", "", qRgb(255, 0, 0), qRgb(123, 0, 0)},
    {"D2X", "", qRgb(255, 0, 0), qRgb(123, 0, 0)},
    {"SC", "", qRgb(0, 255, 255), qRgb(0, 123, 123)},
    {"SC", "", qRgb(0, 255, 255), qRgb(0, 128, 128)},
    {"SC", "", qRgb(0, 255, 255), qRgb(0, 128, 128)},
    {"WC", "II", qRgb(0, 255, 0), qRgb(0, 123, 0)},
    {"WC", "III", qRgb(0, 255, 0), qRgb(0, 123, 0)},
    {"WC", "III", qRgb(0, 255, 0), qRgb(0, 128, 0)},
}};

// --- The emblem: a speech bubble with a "P", described by distances. ---

struct TPoint {
    double X, Y;
};

// Signed distance to a box with rounded corners (negative inside).
double RoundBox(TPoint p, double left, double top, double right, double bottom, double radius) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
    const double qx = std::abs(p.X - cx) - hx, qy = std::abs(p.Y - cy) - hy;
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Signed distance to a triangle (negative inside).
double Triangle(TPoint p, TPoint a, TPoint b, TPoint c) {
    const std::array<TPoint, 3> v{a, b, c};
    double best = 1e9;
    int crossings = 0;
    for (int i = 0, j = 2; i < 3; j = i++) {
        const double ex = v[j].X - v[i].X, ey = v[j].Y - v[i].Y;
        const double wx = p.X - v[i].X, wy = p.Y - v[i].Y;
        const double t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0, 1.0);
        best = std::min(best, std::hypot(wx - ex * t, wy - ey * t));
        if ((v[i].Y > p.Y) != (v[j].Y > p.Y) &&
            p.X < (v[j].X - v[i].X) * (p.Y - v[i].Y) / (v[j].Y - v[i].Y) + v[i].X)
            ++crossings;
    }
    return crossings % 2 ? -best : best;
}

// The design lives on a 16-unit grid, its straight edges on whole units, so
// that the 16-pixel emblem comes out crisp and the larger ones scale it.
double Bubble(TPoint p) {
    return std::min(RoundBox(p, 0, 0, 16, 12, 3), Triangle(p, {3, 11}, {7.5, 11}, {3, 15.5}));
}

double LetterP(TPoint p) {
    const double stem = RoundBox(p, 5, 2, 7, 10, 0);
    const double bowl = RoundBox(p, 5, 2, 11, 8, 1.5);
    const double counter = RoundBox(p, 7, 4, 9, 6, 0.5);
    return std::max(std::min(stem, bowl), -counter);
}

constexpr QRgb kRim = qRgb(24, 58, 112);
constexpr QRgb kFill = qRgb(58, 120, 216);
constexpr QRgb kLetter = qRgb(255, 255, 255);
// The rim's width, a share of the emblem's size (at least a pixel).
constexpr double kRimShare = 0.06;

QImage Emblem(int size) {
    const double unit = size / 16.0; // pixels per design unit
    const double rimWidth = std::max(1.0, size * kRimShare) / unit;
    constexpr int kSamples = 4; // per axis, to smooth the curves of the larger sizes

    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const TPoint p{(x + (sx + 0.5) / kSamples) / unit,
                                   (y + (sy + 0.5) / kSamples) / unit};
                    const double bubble = Bubble(p);
                    if (bubble > 0)
                        continue;
                    QRgb colour = bubble > -rimWidth ? kRim : kFill;
                    if (LetterP(p) <= 0)
                        colour = kLetter;
                    r += qRed(colour);
                    g += qGreen(colour);
                    b += qBlue(colour);
                    a += 1;
                }
            }
            if (a == 0) {
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
                continue;
            }
            const double alpha = a / (kSamples * kSamples);
            image.setPixel(x, y,
                           qRgba(static_cast<int>(std::lround(r / a)),
                                 static_cast<int>(std::lround(g / a)),
                                 static_cast<int>(std::lround(b / a)),
                                 static_cast<int>(std::lround(alpha * 255))));
        }
    }
    return image;
}

// The emblem as a scalable picture for the desktops that take one: the
// shapes of Bubble and LetterP as outlines on the same 16-unit grid, the
// rim as the inner half of a line along the bubble's edge.
QByteArray EmblemSvg() {
    const auto colour = [](QRgb rgb) {
        return QByteArray("#") + QByteArray::number(rgb & 0xFFFFFF, 16).rightJustified(6, '0');
    };
    // The bubble's box (0, 0)-(16, 12), corners of radius 3, and its tail
    // down to (3, 15.5), whose slanted edge meets the box's lower edge at x 6.5.
    const QByteArray bubble = "M3,0H13A3,3 0 0 1 16,3V9A3,3 0 0 1 13,12H6.5L3,15.5V12"
                              "A3,3 0 0 1 0,9V3A3,3 0 0 1 3,0Z";
    // The stem (5, 2)-(7, 10) with the bowl (5, 2)-(11, 8), radius 1.5, less
    // the counter (7, 4)-(9, 6), radius 0.5.
    const QByteArray letter = "M5,2H9.5A1.5,1.5 0 0 1 11,3.5V6.5A1.5,1.5 0 0 1 9.5,8H7V10H5Z"
                              "M7.5,4H8.5A0.5,0.5 0 0 1 9,4.5V5.5A0.5,0.5 0 0 1 8.5,6H7.5"
                              "A0.5,0.5 0 0 1 7,5.5V4.5A0.5,0.5 0 0 1 7.5,4Z";
    const QByteArray rim = QByteArray::number(2 * 16 * kRimShare, 'g', 4);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!-- Written by tools/PelboIconGen.cpp; the PNG files beside it are drawn from "
           "the same shapes. -->\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
           "viewBox=\"0 0 16 16\">\n"
           "  <clipPath id=\"bubble\"><path d=\"" +
           bubble +
           "\"/></clipPath>\n"
           "  <path d=\"" +
           bubble + "\" fill=\"" + colour(kFill) + "\" stroke=\"" + colour(kRim) +
           "\" stroke-width=\"" + rim +
           "\" clip-path=\"url(#bubble)\"/>\n"
           "  <path d=\"" +
           letter + "\" fill=\"" + colour(kLetter) +
           "\" fill-rule=\"evenodd\"/>\n"
           "</svg>\n";
}

bool Save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "pelbo_icongen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The small emblems once more as raw pixels (premultiplied, red, green,
// blue, alpha, a byte each, rows top first): what the program shows before
// its first frame then needs no PNG decoder.
bool SaveRaw(const QImage& image, const QString& path) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QByteArray bytes;
    for (int y = 0; y < pixels.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), pixels.width() * 4);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        std::fprintf(stderr, "pelbo_icongen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

void AppendLittleEndian(QByteArray& out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i) & 0xFF));
}

// One image of an icon file as Windows has drawn them since its first
// icons: a 32-bit bitmap, bottom row first, and its one-bit mask.
QByteArray IconBitmap(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const int maskStride = ((width + 31) / 32) * 4;
    QByteArray out;
    AppendLittleEndian(out, 40, 4); // the size of this header
    AppendLittleEndian(out, quint32(width), 4);
    AppendLittleEndian(out, quint32(height * 2), 4); // bitmap and mask
    AppendLittleEndian(out, 1, 2);                   // planes
    AppendLittleEndian(out, 32, 2);                  // bits a pixel
    AppendLittleEndian(out, 0, 4);                   // no compression
    AppendLittleEndian(out, quint32(width * height * 4 + maskStride * height), 4);
    for (int i = 0; i < 4; ++i)
        AppendLittleEndian(out, 0, 4);
    for (int y = height - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            AppendLittleEndian(out, row[x], 4); // B, G, R, A in memory order
    }
    for (int y = height - 1; y >= 0; --y) {
        QByteArray mask(maskStride, '\0');
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (qAlpha(row[x]) == 0)
                mask[x / 8] = char(mask[x / 8] | (0x80 >> (x % 8)));
        out.append(mask);
    }
    return out;
}

// The icon file: the small sizes as bitmaps, which every reader of icons
// takes, the 256-pixel one as PNG, as Windows keeps its large icons.
bool SaveIcon(const std::vector<QImage>& images, const QString& path) {
    std::vector<QByteArray> entries;
    for (const QImage& image : images) {
        if (image.width() < 256) {
            entries.push_back(IconBitmap(image));
            continue;
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return false;
        entries.push_back(png);
    }
    QByteArray out;
    AppendLittleEndian(out, 0, 2); // reserved
    AppendLittleEndian(out, 1, 2); // an icon
    AppendLittleEndian(out, quint32(images.size()), 2);
    quint32 offset = quint32(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = images[i].width();
        AppendLittleEndian(out, size >= 256 ? 0 : quint32(size), 1); // 0 stands for 256
        AppendLittleEndian(out, size >= 256 ? 0 : quint32(size), 1);
        AppendLittleEndian(out, 0, 1);  // no palette
        AppendLittleEndian(out, 0, 1);  // reserved
        AppendLittleEndian(out, 1, 2);  // planes
        AppendLittleEndian(out, 32, 2); // bits a pixel
        AppendLittleEndian(out, quint32(entries[i].size()), 4);
        AppendLittleEndian(out, offset, 4);
        offset += quint32(entries[i].size());
    }
    for (const QByteArray& entry : entries)
        out.append(entry);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.flush()) {
        std::fprintf(stderr, "pelbo_icongen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelbo_icongen <resources folder>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    if (!root.mkpath(QStringLiteral("icons")) || !root.mkpath(QStringLiteral("emblem"))) {
        std::fprintf(stderr, "pelbo_icongen: cannot create folders in %s\n", argv[1]);
        return 1;
    }

    bool ok = true;
    for (std::size_t i = 0; i < kClientIconTable.size(); ++i) {
        const TClientDrawing& drawing = kClientDrawings[i / 2];
        const QRgb colour = i % 2 ? drawing.Idle : drawing.Plain;
        const QString file =
            QString::fromLatin1(kClientIconTable[i].File.data(),
                                static_cast<qsizetype>(kClientIconTable[i].File.size()));
        ok &= Save(ClientIcon(drawing.Line1, drawing.Line2, colour),
                   root.filePath(QStringLiteral("icons/") + file));
    }
    std::vector<QImage> emblems;
    for (int size : {16, 32, 48, 256}) {
        emblems.push_back(Emblem(size));
        ok &= Save(emblems.back(), root.filePath(QStringLiteral("emblem/pelbo-%1.png").arg(size)));
        if (size <= 48)
            ok &= SaveRaw(emblems.back(),
                          root.filePath(QStringLiteral("emblem/pelbo-%1.rgba").arg(size)));
    }
    ok &= SaveIcon(emblems, root.filePath(QStringLiteral("emblem/pelbo.ico")));
    QFile svg(root.filePath(QStringLiteral("emblem/pelbo.svg")));
    const QByteArray picture = EmblemSvg();
    if (!svg.open(QIODevice::WriteOnly) || svg.write(picture) != picture.size() || !svg.flush()) {
        std::fprintf(stderr, "pelbo_icongen: cannot write %s\n", qPrintable(svg.fileName()));
        ok = false;
    }
    return ok ? 0 : 1;
}
