#include "TextCodec.h"

#include <QList>
#include <array>

namespace TextCodec {

namespace {

// 0x80-0x9F of Windows-1252. The five bytes the code page leaves undefined
// keep the C1 control of their own value, so every byte survives.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

} // namespace

int ByteOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

static void Decode(QChar* out, std::string_view bytes) {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t(b));
    }
}

QString FromBytes(std::string_view bytes) {
    // Exactly as long as needed: callers may keep it.
    QString text(qsizetype(bytes.size()), Qt::Uninitialized);
    Decode(text.data(), bytes);
    return text;
}

void AppendFromBytes(QString& text, std::string_view bytes) {
    const qsizetype start = text.size();
    text.resize(start + qsizetype(bytes.size()));
    Decode(text.data() + start, bytes);
}

std::string ToBytes(const QString& text) {
    std::string bytes;
    bytes.reserve(std::size_t(text.size()));
    // By code point, so that a character outside the basic plane becomes
    // one '?', not two.
    for (const char32_t c : text.toUcs4()) {
        const int b = ByteOf(c);
        bytes.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return bytes;
}

} // namespace TextCodec
