#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "../DllSearch.h"
#include "../Winapi.h"
#include "CommandLine.h"
#include "PosixPath.h"

// Windows drops trailing blanks and dots from a path's last part, so
// "C:\Velmo " names the folder "C:\Velmo"; "." and ".." keep theirs.
std::string PosixPath(const char* path) {
    std::string result(path);
    for (char& c : result)
        if (c == '\\')
            c = '/';
    const std::size_t nameStart = result.find_last_of('/') + 1;
    const std::size_t kept = result.find_last_not_of(" .");
    const bool onlyDots = result.find_first_not_of('.', nameStart) == std::string::npos;
    if (!onlyDots && kept != std::string::npos && kept + 1 >= nameStart)
        result.erase(kept + 1);
    return result;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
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

// The dynamic loader searches neither the program's folder nor the current one.
void LoadDllsFromSystemFolderOnly() {}
