#pragma once

#include "RegistryValue.h"
#include "TSettingsStore.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A fresh, empty place for one test's settings, removed again at its end,
// so that no test touches the real user's settings: a temporary folder for
// the settings file, or a key of its own in the registry.
class TStorePlace {
public:
    TStorePlace();
    ~TStorePlace();
    TStorePlace(const TStorePlace&) = delete;
    TStorePlace& operator=(const TStorePlace&) = delete;

    // A new store on this place, as the program makes one per button press.
    std::unique_ptr<TSettingsStore> Store() const;
    // A store whose settings key can be neither opened nor created.
    std::unique_ptr<TSettingsStore> UncreatableStore() const;

    // Leaves a value in the settings key as another program might have,
    // past the store.
    void Plant(std::string_view name, std::uint32_t type, std::string_view data) const;
    // The value in the settings key as stored, seen past the store.
    std::optional<TRegistryValue> Peek(std::string_view name) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl_;
};
