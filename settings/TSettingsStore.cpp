/*
 * Translates between typed settings and the raw type and bytes that a derived store exchanges
 * through QueryValue and SetValue. Reads check the type before they decode the bytes, writes
 * always store a fixed type, and either side reports failure by throwing TSettingsError.
 */
#include "TSettingsStore.h"

#include "TSettingsError.h"

bool TSettingsStore::ReadBool(std::string_view name) {
    const auto value = QueryValue(name);
    // The registry's reader asks for 4 bytes: longer data does not fit
    // whatever its type, and only then is the type looked at.
    if (!value || value->Data.size() > 4)
        throw TSettingsError(TSettingsError::TKind::CannotFetch, std::string(name));
    if (value->Type != kRegDword)
        throw TSettingsError(TSettingsError::TKind::InvalidType, std::string(name));
    // Little-endian, and data shorter than 4 bytes counts as if filled up with zeros: the bytes 00
    // 01 give 256, so true, and no bytes at all give false.
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < value->Data.size(); ++i)
        number |= std::uint32_t(static_cast<unsigned char>(value->Data[i])) << (8 * i);
    return number != 0;
}

std::string TSettingsStore::ReadString(std::string_view name, TStringEnd end) {
    auto value = QueryValue(name);
    if (!value)
        throw TSettingsError(TSettingsError::TKind::CannotFetch, std::string(name));
    if (value->Type != kRegSz && value->Type != kRegExpandSz)
        throw TSettingsError(TSettingsError::TKind::InvalidType, std::string(name));
    std::string& text = value->Data;
    if (end == TStringEnd::FirstZero) {
        if (const auto zero = text.find('\0'); zero != std::string::npos)
            text.resize(zero);
    } else if (!text.empty() && text.back() == '\0') {
        // Only one zero goes, so a text that itself ends in a zero byte keeps it.
        text.pop_back();
    }
    // text is a reference into value, so without the move the string would be copied.
    return std::move(text);
}

void TSettingsStore::WriteBool(std::string_view name, bool value) {
    const char data[4] = {value ? '\1' : '\0', '\0', '\0', '\0'};
    if (!SetValue(name, kRegDword, std::string_view(data, sizeof data)))
        throw TSettingsError(TSettingsError::TKind::CannotStore, std::string(name));
}

void TSettingsStore::WriteString(std::string_view name, std::string_view value) {
    std::string data(value);
    data.push_back('\0');
    if (!SetValue(name, kRegSz, data))
        throw TSettingsError(TSettingsError::TKind::CannotStore, std::string(name));
}
