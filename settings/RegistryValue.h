#pragma once

#include <cstdint>
#include <string>

// The registry's value types that the settings meet, by their Win32 numbers,
// which the export file format shows as hex(n).
enum TRegistryType : std::uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
};

// One named value as RegQueryValueExA hands it out: its type and its data
// bytes. Strings are 8-bit Windows-1252 text including their terminating
// zero byte (when the writer stored one); every other type is raw bytes.
struct TRegistryValue {
    std::string Name;
    std::uint32_t Type = kRegNone;
    std::string Data;

    bool operator==(const TRegistryValue&) const = default;
};
