/*
 * Keeps a test's settings in a file below a temporary folder of its own, and reads and writes that
 * file past the store as well. The constructor makes the folder, the stores get paths inside it,
 * and the destructor removes it with its contents. Plant and Peek parse the file afresh at each
 * call, so they see what a store has written to disk by then, and share nothing with it but the
 * file.
 */
#include "TStorePlace.h"

#include "Options.h"
#include "RegistryFile.h"
#include "TFileSettingsStore.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {
// A file that cannot be opened gives an empty string, so Plant and Peek need no case of their own
// for a place where nothing is stored yet.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

struct TStorePlace::TImpl {
    std::filesystem::path Folder;
    std::filesystem::path File() const { return Folder / "Pelbo" / "settings.reg"; }
    std::string Key() const { return "HKEY_CURRENT_USER\\" + std::string(Settings::kKeyPath); }
};

TStorePlace::TStorePlace() : Impl_(std::make_unique<TImpl>()) {
    // mkdtemp writes the chosen name over the six X, so it needs this writable string, which
    // afterwards holds the real folder.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pelbo-settings-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    Impl_->Folder = pattern;
}

TStorePlace::~TStorePlace() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(Impl_->Folder, ignored);
}

std::unique_ptr<TSettingsStore> TStorePlace::Store() const {
    return std::make_unique<TFileSettingsStore>(Impl_->File().string());
}

std::unique_ptr<TSettingsStore> TStorePlace::UncreatableStore() const {
    // A plain file where the settings folder would have to be: no folder
    // can be made below it, not even by root.
    const auto blocker = Impl_->Folder / "blocker";
    std::ofstream(blocker) << "not a folder";
    return std::make_unique<TFileSettingsStore>((blocker / "Pelbo" / "settings.reg").string());
}

void TStorePlace::Plant(std::string_view name, std::uint32_t type, std::string_view data) const {
    TRegistryDocument document = RegistryFile::Parse(ReadAll(Impl_->File()));
    TRegistryKey& key = document.Add(Impl_->Key());
    // Replacing in place keeps the name unique in the key; a second entry would make the parser
    // call the file damaged.
    if (TRegistryValue* value = key.Find(name))
        *value = TRegistryValue{std::string(name), type, std::string(data)};
    else
        key.Values.push_back(TRegistryValue{std::string(name), type, std::string(data)});
    std::filesystem::create_directories(Impl_->File().parent_path());
    std::ofstream(Impl_->File(), std::ios::binary) << RegistryFile::Format(document);
}

std::optional<TRegistryValue> TStorePlace::Peek(std::string_view name) const {
    TRegistryDocument document = RegistryFile::Parse(ReadAll(Impl_->File()));
    if (TRegistryKey* key = document.Find(Impl_->Key())) {
        if (const TRegistryValue* value = key->Find(name))
            return *value;
    }
    return std::nullopt;
}
