/*
 * Gives a test a registry key of its own and lets it read and write values there directly with the
 * Windows API. The constructor creates the key under a name unique to the process and the place,
 * and the stores work on handles the place holds. Plant and Peek open the settings key below it
 * for one call and close it again. The destructor closes the handles and then deletes the whole
 * tree, so a store should not be used after its place is gone.
 */
#include "TStorePlace.h"

#include "Options.h"
#include "TRegistrySettingsStore.h"

#include <stdexcept>

// Each place is a key of its own below the current user's
// Software\PelboContractTests; the store opens the settings path below it.
struct TStorePlace::TImpl {
    // Relative to HKEY_CURRENT_USER; kept because the destructor deletes the tree by name, after
    // the handle is closed.
    std::string Path;
    HKEY Root = nullptr;
    // Null until UncreatableStore is first called, then reused by later calls.
    HKEY Volatile = nullptr;
};

namespace {
constexpr const char* kTestsKey = "Software\\PelboContractTests";

// Opens the key if it exists already and creates missing parents on the way, so Plant can be
// called repeatedly. The caller closes the handle.
HKEY CreateKey(HKEY parent, const std::string& path, DWORD options = REG_OPTION_NON_VOLATILE) {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(parent, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create the test key " + path);
    return key;
}
} // namespace

TStorePlace::TStorePlace() : Impl_(std::make_unique<TImpl>()) {
    // The counter tells places in one process apart, the process id those of parallel runs: the
    // second place of process 1234 is "1234-2".
    static int counter = 0;
    Impl_->Path = std::string(kTestsKey) + "\\" + std::to_string(::GetCurrentProcessId()) + "-" +
                  std::to_string(++counter);
    Impl_->Root = CreateKey(HKEY_CURRENT_USER, Impl_->Path);
}

TStorePlace::~TStorePlace() {
    if (Impl_->Volatile)
        ::RegCloseKey(Impl_->Volatile);
    ::RegCloseKey(Impl_->Root);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, Impl_->Path.c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kTestsKey); // only once it is empty
}

std::unique_ptr<TSettingsStore> TStorePlace::Store() const {
    return std::make_unique<TRegistrySettingsStore>(Impl_->Root);
}

std::unique_ptr<TSettingsStore> TStorePlace::UncreatableStore() const {
    // A volatile key can hold no lasting subkey, so the settings key below
    // it can be neither opened nor created.
    if (!Impl_->Volatile)
        Impl_->Volatile = CreateKey(Impl_->Root, "volatile", REG_OPTION_VOLATILE);
    return std::make_unique<TRegistrySettingsStore>(Impl_->Volatile);
}

void TStorePlace::Plant(std::string_view name, std::uint32_t type, std::string_view data) const {
    HKEY key = CreateKey(Impl_->Root, std::string(Settings::kKeyPath));
    const LONG result =
        ::RegSetValueExA(key, std::string(name).c_str(), 0, type,
                         reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()));
    ::RegCloseKey(key);
    // Checked after the key is closed, so that the exception leaks no handle.
    if (result != ERROR_SUCCESS)
        throw std::runtime_error("cannot plant " + std::string(name));
}

std::optional<TRegistryValue> TStorePlace::Peek(std::string_view name) const {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(Impl_->Root, std::string(Settings::kKeyPath).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // The buffer bounds what can be seen: with more than 4096 bytes the query fails, and the value
    // looks like a missing one.
    TRegistryValue value{std::string(name), 0, std::string(4096, '\0')};
    DWORD type = 0;
    DWORD size = DWORD(value.Data.size());
    const LONG result = ::RegQueryValueExA(key, value.Name.c_str(), nullptr, &type,
                                           reinterpret_cast<BYTE*>(value.Data.data()), &size);
    ::RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return std::nullopt;
    value.Type = type;
    // The query has set size to the bytes stored, so a terminating zero, if stored, stays part of
    // the data.
    value.Data.resize(size);
    return value;
}
