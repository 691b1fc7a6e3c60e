#pragma once

#include "RegistryValue.h"

#include <optional>
#include <string>
#include <string_view>

// Where a string value ends when it is read back.
enum class TStringEnd {
    // At the first zero byte, as the registry's string readers do.
    FirstZero,
    // At the value's stored size, less its one terminating zero byte: keeps
    // zero bytes inside the text (the scrambled password may hold some).
    StoredSize,
};

// The settings' view of the current user's registry: one key at a time,
// booleans as REG_DWORD, strings as REG_SZ. The type rules and the failures
// (TSettingsError) live here, so that the Windows registry and the file
// that stands in for it elsewhere behave the same; each store supplies
// only the raw value access.
class TSettingsStore {
public:
    virtual ~TSettingsStore() = default;

    // Opens the key below HKEY_CURRENT_USER, creating it when missing. A key
    // that can be neither opened nor created is not reported here: its
    // values then do not exist and every write fails.
    virtual void OpenKey(std::string_view path) = 0;
    virtual bool ValueExists(std::string_view name) = 0;
    virtual void CloseKey() = 0;
    // The open key could not be read in full: any of its values may be
    // missing or wrong.
    virtual bool KeyDamaged() { return false; }

    // Any non-zero REG_DWORD is true. Other types fail with InvalidType when
    // their data fits in 4 bytes, with CannotFetch when longer; a missing
    // value fails with CannotFetch.
    bool ReadBool(std::string_view name);
    // REG_SZ or REG_EXPAND_SZ (taken unexpanded); other types fail with
    // InvalidType, a missing value with CannotFetch. Size 0 reads as "".
    std::string ReadString(std::string_view name, TStringEnd end = TStringEnd::FirstZero);
    // REG_DWORD 1 or 0. Fails with CannotStore.
    void WriteBool(std::string_view name, bool value);
    // REG_SZ of the bytes as they are plus one zero byte (size = length + 1),
    // zero bytes inside included. Fails with CannotStore.
    void WriteString(std::string_view name, std::string_view value);

protected:
    // The value as stored, or nothing when it is missing or unreadable.
    virtual std::optional<TRegistryValue> QueryValue(std::string_view name) = 0;
    // Stores the value in the open key; false when that is impossible.
    virtual bool SetValue(std::string_view name, std::uint32_t type, std::string_view data) = 0;
};
