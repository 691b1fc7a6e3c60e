// The settings file as read from disk: any bytes, in any of the encodings a
// registry export may come in. Whatever is read must survive being written
// back: formatting the parsed document and parsing that again gives the same
// keys and values, and nothing of it is marked as lost.

#include "FuzzCheck.h"
#include "RegistryFile.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TRegistryDocument document = RegistryFile::Parse(FuzzBytes(data, size));

    const std::string written = RegistryFile::Format(document);
    const TRegistryDocument reread = RegistryFile::Parse(written);
    PELBO_FUZZ_CHECK(reread.Keys == document.Keys);
    PELBO_FUZZ_CHECK(!reread.Damaged);
    // Writing is a function of the keys alone.
    PELBO_FUZZ_CHECK(RegistryFile::Format(reread) == written);
    return 0;
}
