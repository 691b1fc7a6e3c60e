#pragma once

#include "RegistryFile.h"
#include "TSettingsStore.h"

#include <optional>
#include <string>

// The settings where there is no registry: one file per user in the
// registry export format (RegistryFile.h), keyed by the same paths and
// value names and keeping the types.
//
// Every write replaces the file atomically (a temporary file in the same
// folder, flushed to disk, then renamed over it), so that a crash never
// loses the previous settings; the file is readable by its owner only, as
// it holds the password. A file that cannot be read is never replaced: its
// key counts as one that cannot be opened. A file that can be read but not
// fully understood is kept beside the new one as "<name>.damaged" (or
// ".damaged.1" and so on) before it is first replaced.
class TFileSettingsStore : public TSettingsStore {
public:
    explicit TFileSettingsStore(std::string filePath);

    // $XDG_CONFIG_HOME/Pelbo/settings.reg, else ~/.config/Pelbo/settings.reg;
    // empty when neither place is known.
    static std::string DefaultFilePath();

    const std::string& FilePath() const { return FFilePath; }

    void OpenKey(std::string_view path) override;
    bool ValueExists(std::string_view name) override;
    void CloseKey() override;
    // The file could be read but not fully understood.
    bool KeyDamaged() override { return FOpen && FDocument.Damaged; }

protected:
    std::optional<TRegistryValue> QueryValue(std::string_view name) override;
    bool SetValue(std::string_view name, std::uint32_t type, std::string_view data) override;

private:
    TRegistryKey* OpenedKey();
    bool Persist();

    std::string FFilePath;
    TRegistryDocument FDocument;
    std::string FKeyPath;
    bool FOpen = false;
    // The file as read, while it is damaged and not yet kept aside.
    std::optional<std::string> FDamagedOriginal;
};
