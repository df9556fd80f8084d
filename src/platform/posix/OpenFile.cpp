// OpenFile in a file of its own, so that a test can link another in its place.
#include <cstdio>
#include <string>

#include "../Files.h"
#include "PosixPath.h"

std::FILE* OpenFile(const AnsiString& path, const char* mode) {
    const bool writes = std::string(mode).find_first_of("wa+") != std::string::npos;
    if (writes && IsReadOnlyFile(path))
        return nullptr;
    std::FILE* file = std::fopen(PosixPath(path.c_str()).c_str(), mode);
    // Until its first seek, glibc's stream asks the system for its position at every ftell.
    if (file)
        std::fseek(file, 0, SEEK_SET);
    return file;
}
