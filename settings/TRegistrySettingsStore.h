#pragma once

#include "TSettingsStore.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// The settings in the Windows registry, through the 8-bit API, so that the
// system converts between the stored text and the ANSI code page.
class TRegistrySettingsStore : public TSettingsStore {
public:
    // Keys are opened below root; the program uses the current user's hive,
    // tests a key of their own.
    explicit TRegistrySettingsStore(HKEY root = HKEY_CURRENT_USER);
    ~TRegistrySettingsStore() override;
    TRegistrySettingsStore(const TRegistrySettingsStore&) = delete;
    TRegistrySettingsStore& operator=(const TRegistrySettingsStore&) = delete;

    void OpenKey(std::string_view path) override;
    bool ValueExists(std::string_view name) override;
    void CloseKey() override;

protected:
    std::optional<TRegistryValue> QueryValue(std::string_view name) override;
    bool SetValue(std::string_view name, std::uint32_t type, std::string_view data) override;

private:
    HKEY FRoot;
    HKEY FKey = nullptr;
};
