#pragma once

#include <QString>
#include <memory>

// The current user's settings, as "laden" and "speichern" reach them,
// moved to a place of the test's own for its lifetime and removed after
// it, so that no test touches the real user's settings: a temporary
// folder in XDG_CONFIG_HOME, or on Windows a key of the test's own in
// place of this process's HKEY_CURRENT_USER. What it changes for the whole
// program it puts back when it goes.
class TOwnUserSettings {
public:
    TOwnUserSettings();
    ~TOwnUserSettings();
    TOwnUserSettings(const TOwnUserSettings&) = delete;
    TOwnUserSettings& operator=(const TOwnUserSettings&) = delete;

    bool IsValid() const;
    // Whether the settings have been stored there (the file or the key made).
    bool Stored() const;
    // From now on the settings can be neither opened nor created.
    void Block();
    // The settings file that "laden" reads; empty where the settings live in
    // the registry.
    QString FilePath() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
