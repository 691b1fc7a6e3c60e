#pragma once

#include "TOptionsControls.h"
#include "TSettingsStore.h"

#include <memory>
#include <string>
#include <string_view>

// Loading and saving the options panel, on request only. Failures are
// thrown as TSettingsError and stop at the failing value: what was written
// or filled before it stays.
namespace Settings {

// Below HKEY_CURRENT_USER.
inline constexpr std::string_view kKeyPath = "Software\\BRIMLOW\\Pelbo";
inline constexpr std::string_view kTimestamp = "options.chat.timestamp";
inline constexpr std::string_view kJoinLeave = "options.chat.joinleave";
inline constexpr std::string_view kAccount = "options.bnet.account";
inline constexpr std::string_view kPassword = "options.bnet.password";
inline constexpr std::string_view kServer = "options.bnet.server";
inline constexpr std::string_view kChannel = "options.bnet.channel";
inline constexpr std::string_view kDefaultChannel = "Public Chat";

// Writes the defaults of missing values, then fills the controls from the
// six values, each control as soon as its value is read. A damaged store
// (TSettingsStore::KeyDamaged) fails with CannotFetch before either.
void LoadOptions(TSettingsStore& store, TOptionsControls& controls, std::string_view defaultServer);
// Writes all six controls, also when empty.
void SaveOptions(TSettingsStore& store, const TOptionsControls& controls);

// Its own inverse and length-keeping: every byte meets the same draw of a
// generator that starts from a fixed seed at each call, and every
// character below 0x80 becomes a byte from 0x80 up. This keeps the stored
// password from being read at a glance; it is no encryption.
std::string ScramblePassword(std::string_view text);

// The current user's store: the registry on Windows, a file elsewhere.
std::unique_ptr<TSettingsStore> CreateUserSettingsStore();

} // namespace Settings
