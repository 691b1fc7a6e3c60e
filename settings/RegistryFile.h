#pragma once

#include "RegistryValue.h"

#include <string>
#include <string_view>
#include <vector>

// The text format of Windows registry exports, which the settings file
// uses where there is no registry, so that a person can read the file and
// import it on Windows:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\BRIMLOW\Pelbo]
//   "options.chat.timestamp"=dword:00000001
//   "options.bnet.server"="europe.battle.net"
//   "options.bnet.password"=hex(1):e9,00,00,00,b1,00,00,00
//
// Files are written as Windows-1252 text with CR LF line ends. Strings that
// a quoted text cannot hold exactly (a zero byte inside, no terminator,
// control characters) and every REG_EXPAND_SZ are written as hex(1): or
// hex(2): data, which is UTF-16LE as regedit has it. Files read may also
// be UTF-16LE with a byte-order mark (what regedit writes), UTF-8 with a
// byte-order mark, or in the older "REGEDIT4" form (hex strings in 8-bit).
//
// Fuzzing entry point: RegistryFile::Parse below, a pure function over a
// file's bytes. For any input it returns (no crash, no hang, linear time),
// and Parse(Format(Parse(bytes))) has the same Keys as Parse(bytes) and is
// not Damaged.

struct TRegistryKey {
    // The full path as the file names it, e.g. "HKEY_CURRENT_USER\Software".
    std::string Path;
    std::vector<TRegistryValue> Values;

    TRegistryValue* Find(std::string_view name);
    bool operator==(const TRegistryKey&) const = default;
};

struct TRegistryDocument {
    std::vector<TRegistryKey> Keys;
    // Something in the file could not be kept exactly (a line that is not
    // understood, a character outside the code page, a value given twice):
    // writing the document back would lose it.
    bool Damaged = false;

    TRegistryKey* Find(std::string_view path);
    // The key of that path, added at the end when missing.
    TRegistryKey& Add(std::string_view path);
};

namespace RegistryFile {

TRegistryDocument Parse(std::string_view bytes);
std::string Format(const TRegistryDocument& document);

// Key paths and value names compare without regard to ASCII case, as in
// the registry.
bool SameName(std::string_view a, std::string_view b);

} // namespace RegistryFile
