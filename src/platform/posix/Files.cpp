#include "../Files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "PosixPath.h"

// A file without any write permission is read-only to everybody, root
// included, as a file with the read-only attribute is on Windows.
static bool IsReadOnly(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::FILE* OpenFile(const AnsiString& path, const char* mode) {
    const std::string posixPath = PosixPath(path.c_str());
    const bool writes = std::string(mode).find_first_of("wa+") != std::string::npos;
    if (writes && IsReadOnly(posixPath))
        return nullptr;
    return std::fopen(posixPath.c_str(), mode);
}

// Like MoveFile on Windows, an existing target is never replaced.
bool RenameFile(const AnsiString& from, const AnsiString& to) {
    return renameat2(AT_FDCWD, PosixPath(from.c_str()).c_str(), AT_FDCWD, PosixPath(to.c_str()).c_str(),
                     RENAME_NOREPLACE) == 0;
}

bool SameFile(const AnsiString& a, const AnsiString& b) {
    struct stat first, second;
    if (stat(PosixPath(a.c_str()).c_str(), &first) != 0 || stat(PosixPath(b.c_str()).c_str(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::int64_t FileSizeOf(std::FILE* stream) {
    struct stat status;
    if (fstat(fileno(stream), &status) != 0)
        return -1;
    return static_cast<std::int64_t>(status.st_size);
}
