/*
 * Converts through Cp1252, one UTF-16 unit per byte inwards and one byte per code point outwards.
 * Both decoders size the string before Decode fills it; both encoders share Encode.
 */
#include "TextCodec.h"

#include "Cp1252.h"

#include <QList>
#include <optional>

namespace TextCodec {

int ByteOf(char32_t c) {
    const std::optional<unsigned char> byte = Cp1252::FromUnit(c);
    return byte ? int(*byte) : -1;
}

// Checks no bounds: out must already have room for bytes.size() units.
static void Decode(QChar* out, std::string_view bytes) {
    for (const char c : bytes)
        *out++ = QChar(Cp1252::ToUnit(static_cast<unsigned char>(c)));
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

static std::string Encode(const QString& text, bool& replaced) {
    std::string bytes;
    bytes.reserve(std::size_t(text.size()));
    // By code point, so that a character outside the basic plane becomes
    // one '?', not two.
    for (const char32_t c : text.toUcs4()) {
        const int b = ByteOf(c);
        // Once set, the flag stays set; a '?' in the text itself leaves it alone.
        replaced = replaced || b < 0;
        bytes.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return bytes;
}

std::string ToBytes(const QString& text) {
    bool replaced = false;
    return Encode(text, replaced);
}

std::string ComposedToBytes(const QString& text, bool& replaced) {
    replaced = false;
    // An e followed by U+0301 composes to U+00E9, byte 0xE9; uncomposed it would go out as "e?".
    return Encode(text.normalized(QString::NormalizationForm_C), replaced);
}

} // namespace TextCodec
