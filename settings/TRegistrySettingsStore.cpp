/*
 * Keeps one registry key open at a time and passes reads and writes of its values to the 8-bit
 * Win32 calls. OpenKey has to come first: until it succeeds FKey is null, and then lookups find
 * nothing and writes return false. The handle is owned here and released by CloseKey, which
 * OpenKey and the destructor call too.
 */
#include "TRegistrySettingsStore.h"

#include <climits>

TRegistrySettingsStore::TRegistrySettingsStore(HKEY root) : FRoot(root) {}

TRegistrySettingsStore::~TRegistrySettingsStore() {
    CloseKey();
}

void TRegistrySettingsStore::OpenKey(std::string_view path) {
    CloseKey();
    HKEY key = nullptr;
    if (::RegCreateKeyExA(FRoot, std::string(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS)
        FKey = key;
}

bool TRegistrySettingsStore::ValueExists(std::string_view name) {
    return FKey && ::RegQueryValueExA(FKey, std::string(name).c_str(), nullptr, nullptr, nullptr,
                                      nullptr) == ERROR_SUCCESS;
}

void TRegistrySettingsStore::CloseKey() {
    if (FKey)
        ::RegCloseKey(FKey);
    // Null again, so that a second CloseKey does not close the handle twice.
    FKey = nullptr;
}

std::optional<TRegistryValue> TRegistrySettingsStore::QueryValue(std::string_view name) {
    if (!FKey)
        return std::nullopt;
    TRegistryValue value;
    value.Name = std::string(name);
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExA(FKey, value.Name.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // The size asked first may be an upper bound (the 8-bit API may report
    // the stored UTF-16 size), and the value may change in between: read
    // until the buffer holds it, then keep what was returned.
    for (int attempt = 0; attempt < 8; ++attempt) {
        value.Data.resize(size == 0 ? 1 : size);
        DWORD got = size;
        const LONG result = ::RegQueryValueExA(FKey, value.Name.c_str(), nullptr, &type,
                                               reinterpret_cast<BYTE*>(value.Data.data()), &got);
        if (result == ERROR_SUCCESS) {
            // Cuts the buffer, which may be larger, to the bytes really returned.
            value.Data.resize(got);
            value.Type = type;
            return value;
        }
        if (result != ERROR_MORE_DATA)
            return std::nullopt;
        // With 8 bytes offered, a reported need of 12 makes the next try 12; a report of 8 or less
        // doubles it to 16.
        size = got > size ? got : size * 2;
    }
    return std::nullopt;
}

bool TRegistrySettingsStore::SetValue(std::string_view name, std::uint32_t type,
                                      std::string_view data) {
    // A size beyond ULONG_MAX would be cut short by the DWORD cast below.
    if (!FKey || data.size() > ULONG_MAX)
        return false;
    return ::RegSetValueExA(FKey, std::string(name).c_str(), 0, type,
                            reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}
