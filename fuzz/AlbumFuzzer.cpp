// The input bytes as an album file, run through every operation of the store.
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "AlbumProperties.h"
#include "Findings.h"

namespace {

// One folder for the files of every input this process runs.
struct FuzzFolder {
    std::filesystem::path Path =
        std::filesystem::temp_directory_path() / ("albufix-fuzz-" + std::to_string(std::random_device()()));
    FuzzFolder() { std::filesystem::create_directories(Path); }
    ~FuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFolder folder;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    StopOnBrokenProperties("album", CheckAlbumProperties(bytes, folder.Path));
    return 0;
}
