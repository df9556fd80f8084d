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
    std::FILE* file = std::fopen(posixPath.c_str(), mode);
    // Until its first seek, glibc's stream asks the system for its position at every ftell.
    if (file)
        std::fseek(file, 0, SEEK_SET);
    return file;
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

std::size_t ReadUnlocked(void* to, std::size_t count, std::FILE* stream) {
    return fread_unlocked(to, 1, count, stream);
}

// What glibc's getc_unlocked does, for a run of bytes.
const unsigned char* TakeBuffered(std::FILE* stream, std::size_t count) {
    if (static_cast<std::size_t>(stream->_IO_read_end - stream->_IO_read_ptr) < count)
        return nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream->_IO_read_ptr);
    stream->_IO_read_ptr += count;
    return bytes;
}

const unsigned char* PeekBuffered(std::FILE* stream, std::size_t& count) {
    count = static_cast<std::size_t>(stream->_IO_read_end - stream->_IO_read_ptr);
    return count != 0 ? reinterpret_cast<const unsigned char*>(stream->_IO_read_ptr) : nullptr;
}

std::int64_t FileSizeOf(std::FILE* stream) {
    struct stat status;
    if (fstat(fileno(stream), &status) != 0)
        return -1;
    return static_cast<std::int64_t>(status.st_size);
}
