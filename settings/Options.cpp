#include "Options.h"

#ifdef _WIN32
#include "TRegistrySettingsStore.h"
#else
#include "TFileSettingsStore.h"
#endif
#include "TSettingsError.h"

#include <cstdint>

namespace Settings {

namespace {

// Closes the key also when a value fails.
class TOpenKey {
public:
    explicit TOpenKey(TSettingsStore& store) : FStore(store) { FStore.OpenKey(kKeyPath); }
    ~TOpenKey() { FStore.CloseKey(); }
    TOpenKey(const TOpenKey&) = delete;
    TOpenKey& operator=(const TOpenKey&) = delete;

private:
    TSettingsStore& FStore;
};

// xorshift32: a 32-bit state and draws from its top seven bits. The seed
// is a constant of the program, not a secret.
class TScrambleGenerator {
public:
    static constexpr std::uint32_t kSeed = 0x50E1B0C5u;

    unsigned char Next() {
        FState ^= FState << 13;
        FState ^= FState >> 17;
        FState ^= FState << 5;
        return static_cast<unsigned char>(FState >> 25);
    }

private:
    std::uint32_t FState = kSeed;
};

} // namespace

void LoadOptions(TSettingsStore& store, TOptionsControls& controls,
                 std::string_view defaultServer) {
    TOpenKey key(store);
    // A value that a damaged file lost would get its default, and a lost
    // server would send the login to the public one. Nothing is written or
    // filled; the failure names the first value the file lacks (or the
    // first of all), and "speichern" replaces the file, keeping it aside.
    if (store.KeyDamaged()) {
        std::string_view lacking = kTimestamp;
        for (const std::string_view name :
             {kTimestamp, kJoinLeave, kAccount, kPassword, kServer, kChannel}) {
            if (!store.ValueExists(name)) {
                lacking = name;
                break;
            }
        }
        throw TSettingsError(TSettingsError::TKind::CannotFetch, std::string(lacking));
    }
    if (!store.ValueExists(kTimestamp))
        store.WriteBool(kTimestamp, true);
    if (!store.ValueExists(kJoinLeave))
        store.WriteBool(kJoinLeave, true);
    if (!store.ValueExists(kAccount))
        store.WriteString(kAccount, "");
    if (!store.ValueExists(kPassword))
        store.WriteString(kPassword, "");
    if (!store.ValueExists(kServer))
        store.WriteString(kServer, defaultServer);
    if (!store.ValueExists(kChannel))
        store.WriteString(kChannel, kDefaultChannel);

    controls.SetCheckTime(store.ReadBool(kTimestamp));
    controls.SetCheckJoinLeave(store.ReadBool(kJoinLeave));
    controls.SetEditAccount(store.ReadString(kAccount));
    // By its stored size: the scrambled form may hold zero bytes.
    controls.SetEditPasswort(ScramblePassword(store.ReadString(kPassword, TStringEnd::StoredSize)));
    controls.SetEditServer(store.ReadString(kServer));
    controls.SetEditChannel(store.ReadString(kChannel));
}

void SaveOptions(TSettingsStore& store, const TOptionsControls& controls) {
    TOpenKey key(store);
    store.WriteBool(kTimestamp, controls.CheckTime());
    store.WriteBool(kJoinLeave, controls.CheckJoinLeave());
    store.WriteString(kAccount, controls.EditAccount());
    store.WriteString(kPassword, ScramblePassword(controls.EditPasswort()));
    store.WriteString(kServer, controls.EditServer());
    store.WriteString(kChannel, controls.EditChannel());
}

std::string ScramblePassword(std::string_view text) {
    TScrambleGenerator generator;
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ generator.Next() ^ 0x80);
    return out;
}

std::unique_ptr<TSettingsStore> CreateUserSettingsStore() {
#ifdef _WIN32
    return std::make_unique<TRegistrySettingsStore>();
#else
    return std::make_unique<TFileSettingsStore>(TFileSettingsStore::DefaultFilePath());
#endif
}

} // namespace Settings
