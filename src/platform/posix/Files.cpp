#include "../Files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "PosixPath.h"

std::FILE* OpenFile(const AnsiString& path, const char* mode) {
    return std::fopen(PosixPath(path.c_str()).c_str(), mode);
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
