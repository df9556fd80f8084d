/*
 * Reads a file into memory in pieces of 64 KiB, and writes bytes to a file in a newly created
 * temporary folder. The constructor tells of failure only by leaving Path empty. Folder is kept
 * apart from Path, so the destructor removes the folder even when writing the copy failed.
 */
#include "FileCopy.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include "Files.h"

bool ReadWholeFile(const AnsiString& path, std::string& bytes) {
    std::FILE* file = OpenFile(path, "rb");
    if (!file)
        return false;
    std::vector<char> buffer(1 << 16);
    bytes.clear();
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        bytes.append(buffer.data(), got);
    // A read of 0 bytes means either the end or an error; ferror tells which, and must be asked
    // before the file is closed.
    const bool whole = std::ferror(file) == 0;
    std::fclose(file);
    return whole;
}

PrivateCopy::PrivateCopy(const std::string& bytes) {
    if (!MakeFolder())
        return;
    const std::filesystem::path file = Folder / "album.vab";
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Tested after close, because the last buffered bytes may fail only when they are flushed
    // there.
    if (out)
        Path = file.string();
}

PrivateCopy::~PrivateCopy() {
    std::error_code ignored;
    if (!Folder.empty())
        std::filesystem::remove_all(Folder, ignored);
}

// Creating the folder is what claims its name, so two runs never share one.
bool PrivateCopy::MakeFolder() {
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        return false;
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path candidate = temp / ("vabinfo-" + std::to_string(random()));
        // False when the name is taken already; the next attempt then draws another number.
        if (std::filesystem::create_directory(candidate, error)) {
            Folder = candidate;
            std::filesystem::permissions(Folder, std::filesystem::perms::owner_all, error);
            return true;
        }
    }
    return false;
}
