// OpenFile in a file of its own, so that a test can link another in its place.
#include <cstdio>
#include <string>

#include "../Files.h"

// Windows refuses to write a read-only file by itself; Wine run by root does
// not, so the attribute is tested here too.
std::FILE* OpenFile(const AnsiString& path, const char* mode) {
    const bool writes = std::string(mode).find_first_of("wa+") != std::string::npos;
    if (writes && IsReadOnlyFile(path))
        return nullptr;
    return std::fopen(path.c_str(), mode);
}
