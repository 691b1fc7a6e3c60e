#include "TFileSettingsStore.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Far above any settings file; a larger one is not ours and is left alone.
constexpr off_t kMaxFileSize = 1 << 20;

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the missing folders of path, each readable by its owner only.
bool MakeFolders(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    if (errno != ENOENT)
        return false;
    const std::string parent = ParentOf(path);
    if (parent != path && !MakeFolders(parent))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// Replaces path with bytes: a new file, mode 0600, flushed before it is
// renamed over the old one, so that the old one stays whole until then.
bool ReplaceFile(const std::string& path, std::string_view bytes) {
    std::string temp = path + ".tmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    temp = name.data();
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Reads a regular file of sane size; ENOENT is told apart, so that a
// missing file is created and any other failure leaves the file alone.
enum class TRead { Ok, Missing, Failed };
TRead ReadFile(const std::string& path, std::string& bytes) {
    // O_NONBLOCK: a FIFO in the file's place must not hang the window.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? TRead::Missing : TRead::Failed;
    struct stat info {};
    TRead result = TRead::Failed;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxFileSize) {
        bytes.clear();
        char buffer[16384];
        while (true) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || bytes.size() + std::size_t(n) > std::size_t(kMaxFileSize))
                break;
            if (n == 0) {
                result = TRead::Ok;
                break;
            }
            bytes.append(buffer, std::size_t(n));
        }
    }
    ::close(fd);
    return result;
}

} // namespace

TFileSettingsStore::TFileSettingsStore(std::string filePath) : FFilePath(std::move(filePath)) {}

std::string TFileSettingsStore::DefaultFilePath() {
    std::string folder;
    // XDG base directories must be absolute; a relative one is ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeFolder = home ? home : "";
        if (homeFolder.empty()) {
            if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
                homeFolder = entry->pw_dir;
        }
        if (homeFolder.empty() || homeFolder[0] != '/')
            return {};
        folder = homeFolder + "/.config";
    }
    return folder + "/Pelbo/settings.reg";
}

void TFileSettingsStore::OpenKey(std::string_view path) {
    CloseKey();
    FKeyPath = "HKEY_CURRENT_USER\\" + std::string(path);
    if (FFilePath.empty())
        return;
    std::string bytes;
    switch (ReadFile(FFilePath, bytes)) {
    case TRead::Failed:
        return;
    case TRead::Missing:
        break;
    case TRead::Ok:
        FDocument = RegistryFile::Parse(bytes);
        if (FDocument.Damaged)
            FDamagedOriginal = std::move(bytes);
        break;
    }
    FDocument.Add(FKeyPath);
    FOpen = true;
}

bool TFileSettingsStore::ValueExists(std::string_view name) {
    TRegistryKey* key = OpenedKey();
    return key && key->Find(name);
}

void TFileSettingsStore::CloseKey() {
    FOpen = false;
    FDocument = {};
    FDamagedOriginal.reset();
}

std::optional<TRegistryValue> TFileSettingsStore::QueryValue(std::string_view name) {
    TRegistryKey* key = OpenedKey();
    if (!key)
        return std::nullopt;
    if (const TRegistryValue* value = key->Find(name))
        return *value;
    return std::nullopt;
}

bool TFileSettingsStore::SetValue(std::string_view name, std::uint32_t type,
                                  std::string_view data) {
    TRegistryKey* key = OpenedKey();
    if (!key)
        return false;
    TRegistryValue* value = key->Find(name);
    if (value && value->Type == type && value->Data == data)
        return true;
    // Memory follows the file: a failed write leaves both as they were.
    const std::optional<TRegistryValue> before = value ? std::optional(*value) : std::nullopt;
    if (value) {
        value->Type = type;
        value->Data = std::string(data);
    } else {
        key->Values.push_back(TRegistryValue{std::string(name), type, std::string(data)});
    }
    if (Persist())
        return true;
    key = OpenedKey();
    if (before)
        *key->Find(name) = *before;
    else
        key->Values.pop_back();
    return false;
}

TRegistryKey* TFileSettingsStore::OpenedKey() {
    return FOpen ? FDocument.Find(FKeyPath) : nullptr;
}

bool TFileSettingsStore::Persist() {
    if (!MakeFolders(ParentOf(FFilePath)))
        return false;
    if (FDamagedOriginal) {
        std::string keep = FFilePath + ".damaged";
        for (int i = 1; Exists(keep); ++i) {
            if (i > 99)
                return false;
            keep = FFilePath + ".damaged." + std::to_string(i);
        }
        if (!ReplaceFile(keep, *FDamagedOriginal))
            return false;
        FDamagedOriginal.reset();
    }
    return ReplaceFile(FFilePath, RegistryFile::Format(FDocument));
}
