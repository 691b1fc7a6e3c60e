#pragma once

#include <stdexcept>
#include <string>

// A value of the settings that could not be read or written. what() is the
// user-facing German text (UTF-8) with the value's name in it.
class TSettingsError : public std::runtime_error {
public:
    enum class TKind {
        InvalidType, // "Ungültiger Datentyp für '%s'"
        CannotFetch, // "Konnte Daten für '%s' nicht holen"
        CannotStore, // "Konnte Daten für '%s' nicht setzen"
    };

    TSettingsError(TKind kind, std::string valueName);

    TKind Kind() const { return FKind; }
    const std::string& ValueName() const { return FValueName; }

private:
    TKind FKind;
    std::string FValueName;
};
