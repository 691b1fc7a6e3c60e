#include "TOwnUserSettings.h"

#include "Options.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <string>

#ifdef Q_OS_WIN
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {
// Below the real HKEY_CURRENT_USER; one key per place, removed with it.
constexpr const char* kTestsKey = "Software\\PelboTests";

HKEY CreateKey(HKEY parent, const std::string& path, DWORD options) {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(parent, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}
} // namespace

// RegOverridePredefKey points this process's HKEY_CURRENT_USER at the key,
// so the program's own store, which opens its path below that hive, meets
// the test's key and never the user's.
struct TOwnUserSettings::TImpl {
    std::string Path;
    HKEY Root = nullptr;
    HKEY Blocked = nullptr;

    TImpl() {
        static int counter = 0;
        Path = std::string(kTestsKey) + "\\" + std::to_string(::GetCurrentProcessId()) + "-" +
               std::to_string(++counter);
        Root = CreateKey(HKEY_CURRENT_USER, Path, REG_OPTION_NON_VOLATILE);
        if (Root && ::RegOverridePredefKey(HKEY_CURRENT_USER, Root) != ERROR_SUCCESS) {
            ::RegCloseKey(Root);
            Root = nullptr;
        }
    }
    ~TImpl() {
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (Blocked)
            ::RegCloseKey(Blocked);
        if (Root)
            ::RegCloseKey(Root);
        ::RegDeleteTreeA(HKEY_CURRENT_USER, Path.c_str());
        ::RegDeleteKeyA(HKEY_CURRENT_USER, kTestsKey); // only once it is empty
    }
    bool IsValid() const { return Root != nullptr; }
    bool Stored() const {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(Root, std::string(Settings::kKeyPath).c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return false;
        ::RegCloseKey(key);
        return true;
    }
    void Block() {
        // A volatile key holds no lasting key below it, so the settings key
        // can be neither opened nor created there.
        if (!Blocked)
            Blocked = CreateKey(Root, "blocked", REG_OPTION_VOLATILE);
        if (Blocked)
            ::RegOverridePredefKey(HKEY_CURRENT_USER, Blocked);
    }
    QString FilePath() const { return {}; }
};
#else
struct TOwnUserSettings::TImpl {
    QTemporaryDir Folder;
    std::optional<QByteArray> FormerConfigHome;

    TImpl() {
        if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
            FormerConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Folder.path()));
    }
    ~TImpl() {
        if (FormerConfigHome)
            qputenv("XDG_CONFIG_HOME", *FormerConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    bool IsValid() const { return Folder.isValid(); }
    QString FilePath() const { return Folder.filePath(QStringLiteral("Pelbo/settings.reg")); }
    bool Stored() const { return QFile::exists(FilePath()); }
    void Block() {
        // A plain file where the settings folder would have to be.
        const QString blocker = Folder.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        if (file.open(QIODevice::WriteOnly))
            file.close();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker));
    }
};
#endif

TOwnUserSettings::TOwnUserSettings() : FImpl(std::make_unique<TImpl>()) {}

TOwnUserSettings::~TOwnUserSettings() = default;

bool TOwnUserSettings::IsValid() const {
    return FImpl->IsValid();
}

bool TOwnUserSettings::Stored() const {
    return FImpl->Stored();
}

void TOwnUserSettings::Block() {
    FImpl->Block();
}

QString TOwnUserSettings::FilePath() const {
    return FImpl->FilePath();
}
