// OpenFile in a file of its own, so that a test can link another in its place.
#include <cstdio>
#include <string>

#include "../Files.h"
#include "PosixPath.h"

std::FILE* OpenFile(const AnsiString& path, const char* mode) {
    const bool writes = std::string(mode).find_first_of("wa+") != std::string::npos;
    if (writes && IsReadOnlyFile(path))
        return nullptr;
    return std::fopen(PosixPath(path.c_str()).c_str(), mode);
}
