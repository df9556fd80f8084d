#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

TempDir::TempDir() {
    std::random_device seed;
    // A random name keeps tests that run at the same time out of each other's folders.
    std::mt19937_64 random(seed());
    Root = std::filesystem::temp_directory_path() / ("albufix-test-" + std::to_string(random()));
    std::filesystem::create_directories(Root);
}

TempDir::~TempDir() {
    // A destructor must not throw, so every file system call here reports into this code, which
    // nobody reads.
    std::error_code ignored;
    const auto writable = [&ignored](const std::filesystem::path& path) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
    };
    // Windows deletes no read-only file: a test's read-only album would stay behind.
    writable(Root);
    for (std::filesystem::recursive_directory_iterator entry(Root, ignored), end; entry != end;
         entry.increment(ignored)) {
        // Comes before the step to the next entry, so a folder is made accessible before the walk
        // enters it.
        writable(entry->path());
    }
    std::filesystem::remove_all(Root, ignored);
}

AnsiString TempDir::Path(const std::string& name) const { return (Root / name).string(); }

// A file that cannot be opened reads as empty; Exists tells the two apart.
std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(Root / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The differential run (tools/differential) gathers the files that tests
// write, the damaged albums among them, in the folder that this names, each
// once, named by a hash of its bytes.
void KeepForDifferentialRun(const std::string& bytes) {
    const char* folder = std::getenv("ALBUFIX_KEEP_TEST_FILES");
    if (!folder)
        return;
    WriteFile(std::filesystem::path(folder) / std::to_string(std::hash<std::string>()(bytes)), bytes);
}

} // namespace

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    WriteFile(Root / name, bytes);
    KeepForDifferentialRun(bytes);
}

bool TempDir::Exists(const std::string& name) const { return std::filesystem::exists(Root / name); }
