#include "OpenFileDouble.h"

#include <cstdio>

#include "Files.h"

namespace {
std::string RefusedPath;
std::string RefusedMode;
} // namespace

void RefuseOpening(const std::string& path, const std::string& mode) {
    RefusedPath = path;
    RefusedMode = mode;
}

void RefuseNothing() { RefuseOpening("", ""); }

// The tests name their files as the system does, so no path needs mapping.
std::FILE* OpenFile(const AnsiString& path, const char* mode) {
    if (path == RefusedPath && mode == RefusedMode)
        return nullptr;
    return std::fopen(path.c_str(), mode);
}
