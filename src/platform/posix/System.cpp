#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "../Winapi.h"
#include "CommandLine.h"
#include "PosixPath.h"

std::string PosixPath(const char* path) {
    std::string result(path);
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

static std::string TheCommandLine;

// argv[0] keeps only its last component: its folder always holds a '/',
// which the run would take for the install-directory switch.
void SetCommandLine(int argc, char** argv) {
    std::string name = argc > 0 ? argv[0] : "";
    std::size_t slash = name.find_last_of('/');
    TheCommandLine = slash == std::string::npos ? name : name.substr(slash + 1);
    for (int i = 1; i < argc; ++i)
        TheCommandLine += std::string(" ") + argv[i];
}

const char* GetCommandLineA() { return TheCommandLine.c_str(); }

DWORD GetFileAttributesA(const char* path) {
    struct stat status;
    if (stat(PosixPath(path).c_str(), &status) != 0)
        return INVALID_FILE_ATTRIBUTES;
    if (S_ISDIR(status.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    const bool writable = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return writable ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL DeleteFileA(const char* path) { return unlink(PosixPath(path).c_str()) == 0; }
