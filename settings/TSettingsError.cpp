/*
 * Builds the German message for a failed settings value from the kind of failure and the value's
 * name.
 */
#include "TSettingsError.h"

namespace {
std::string MessageOf(TSettingsError::TKind kind, const std::string& name) {
    switch (kind) {
    case TSettingsError::TKind::InvalidType:
        return "Ungültiger Datentyp für '" + name + "'";
    case TSettingsError::TKind::CannotFetch:
        return "Konnte Daten für '" + name + "' nicht holen";
    case TSettingsError::TKind::CannotStore:
        break;
    }
    return "Konnte Daten für '" + name + "' nicht setzen";
}
} // namespace

// The base class is initialised first, so the message is built before valueName is moved into
// FValueName.
TSettingsError::TSettingsError(TKind kind, std::string valueName)
    : std::runtime_error(MessageOf(kind, valueName)), FKind(kind),
      FValueName(std::move(valueName)) {}
