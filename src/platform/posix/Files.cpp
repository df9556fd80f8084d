#include "../Files.h"
#include "../FullPath.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "../FolderLock.h"
#include "../MomentaryHold.h"
#include "../Winapi.h"
#include "Descriptors.h"
#include "PosixPath.h"

namespace {

bool CopyAll(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        // An interrupted read passes both tests below and is simply tried again.
        if (got < 0 && errno != EINTR)
            return false;
        if (got > 0 && !WriteAll(to, buffer, static_cast<std::size_t>(got)))
            return false;
    }
}

// A new file of the same bytes and permissions, on the disk before it counts.
bool CopyDurably(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (in < 0 || fstat(in, &status) != 0) {
        if (in >= 0)
            close(in);
        return false;
    }
    // O_EXCL fails on a name that is taken, so the unlink below can only remove a file made here.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, status.st_mode & 07777);
    bool copied = out >= 0 && CopyAll(in, out) && fsync(out) == 0;
    close(in);
    if (out >= 0) {
        // close comes first in the condition so that it runs even after a failed copy; its own
        // failure also makes the copy fail.
        copied = close(out) == 0 && copied;
        if (!copied)
            unlink(to.c_str());
    }
    return copied;
}

} // namespace

// A path whose attributes cannot be had is not read-only, which lets RenameOver go on when the new
// name does not exist yet.
bool IsReadOnlyFile(const AnsiString& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

const PathRules SystemPathRules = PathRules::Posix;

PathKind KindOfPath(const AnsiString& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

namespace {

OpenRefusal RefusalOfKind(mode_t mode) {
    if (S_ISDIR(mode))
        return OpenRefusal::Folder;
    return S_ISREG(mode) ? OpenRefusal::None : OpenRefusal::NotRegular;
}

} // namespace

// O_NONBLOCK: the open of a FIFO without a writer, or of a terminal, would
// wait. Reads of a regular file never wait, so the flag goes once the type
// is known.
std::FILE* OpenRegularFile(const AnsiString& path, OpenRefusal& refusal) {
    const int fd = open(PosixPath(path.c_str()).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status;
    refusal = fd < 0 || fstat(fd, &status) != 0 ? OpenRefusal::Unreadable : RefusalOfKind(status.st_mode);
    std::FILE* stream = nullptr;
    if (refusal == OpenRefusal::None && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
        stream = fdopen(fd, "rb");
    if (stream)
        return stream;
    if (fd >= 0)
        close(fd);
    if (refusal == OpenRefusal::None)
        refusal = OpenRefusal::Unreadable;
    return nullptr;
}

// O_EXCL refuses any name that is taken, even by a link, so the stream starts on an empty file.
// The stream owns the descriptor: fclose closes both.
std::FILE* CreateNewFile(const AnsiString& path) {
    const int fd = open(PosixPath(path.c_str()).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = fdopen(fd, "w+b");
    if (!stream)
        close(fd);
    return stream;
}

// lstat looks at the name itself: the folders on its way may be links, its last part may not.
bool RemoveLeftover(const AnsiString& path) {
    const std::string name = PosixPath(path.c_str());
    struct stat status;
    if (lstat(name.c_str(), &status) != 0)
        return errno == ENOENT;
    const bool writable = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    // ENOENT here means that the name vanished after lstat, which is the wanted result too.
    return S_ISREG(status.st_mode) && writable && (unlink(name.c_str()) == 0 || errno == ENOENT);
}

// The order matters: fflush hands the stream's buffer to the system, and only then can fsync bring
// those bytes to the disk.
bool FlushToDisk(std::FILE* stream) { return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0; }

bool LinkFile(const AnsiString& existing, const AnsiString& secondName) {
    const std::string from = PosixPath(existing.c_str());
    const std::string to = PosixPath(secondName.c_str());
    if (::link(from.c_str(), to.c_str()) == 0)
        return true;
    // File systems without hard links (FAT, some network shares) refuse so.
    // The copy's name reaches the disk before anything renames it.
    return (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) && CopyDurably(from, to) &&
           FlushFolderOf(secondName);
}

// rename() replaces the new name in one step; the read-only test mirrors Windows.
bool RenameOver(const AnsiString& from, const AnsiString& to) {
    // rename() asks for write permission on the folder, not on the file it replaces, so without
    // this test a read-only file would be replaced.
    if (IsReadOnlyFile(to))
        return false;
    return std::rename(PosixPath(from.c_str()).c_str(), PosixPath(to.c_str()).c_str()) == 0;
}

THoldClock SystemHoldClock() {
    return {[] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            },
            [](std::int64_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }};
}

// Nothing holds a file against a rename here.
bool CanBeRenamed(const AnsiString&) { return true; }

std::string FolderIdentityOf(const AnsiString& albumPath) {
    struct stat status;
    if (stat(FolderOf(PosixPath(albumPath.c_str())).c_str(), &status) != 0)
        return "";
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

namespace {

// Another run's lock is looked for again this often.
constexpr auto LockPause = std::chrono::milliseconds(10);

enum class LockTry { Taken, HeldElsewhere, Refused };

bool IsWritableRegular(mode_t mode) { return S_ISREG(mode) && (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

std::string LockFileOf(const AnsiString& albumPath) {
    return FolderOf(PosixPath(albumPath.c_str())) + "/" + LockFileName;
}

// Whether the name, not followed, is the file open as file.
bool NameLeadsTo(const std::string& name, int file) {
    struct stat opened, named;
    return fstat(file, &opened) == 0 && lstat(name.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

// The lock file made where nothing lies at the name, or the one there: a
// lock file of another run or of a killed one, taken only when it is a
// regular file with a write bit, as a save's leftovers are (O_NOFOLLOW: no
// link; O_NONBLOCK: a FIFO would make the open wait). -1 with the refusal
// or, where the name went before the open, with HeldElsewhere.
int OpenLockFile(const std::string& name, LockTry& failure) {
    failure = LockTry::Refused;
    const int made = open(name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (made >= 0 || errno != EEXIST)
        return made;
    const int file = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (file < 0 && errno == ENOENT)
        failure = LockTry::HeldElsewhere;
    if (file < 0 || (fstat(file, &status) == 0 && IsWritableRegular(status.st_mode)))
        return file;
    close(file);
    return -1;
}

// The lock is the flock of the lock file, which a killed run's process lets
// go at once. A name that the run which held it removed between our open
// and our flock is opened anew.
LockTry TryLocking(const std::string& name, int& taken) {
    LockTry result = LockTry::Refused;
    const int file = OpenLockFile(name, result);
    if (file < 0)
        return result;
    if (flock(file, LOCK_EX | LOCK_NB) != 0)
        result = errno == EWOULDBLOCK || errno == EINTR ? LockTry::HeldElsewhere : LockTry::Refused;
    else if (!NameLeadsTo(name, file))
        result = LockTry::HeldElsewhere;
    else
        result = LockTry::Taken;
    if (result == LockTry::Taken)
        taken = file;
    else
        close(file);
    return result;
}

} // namespace

bool TakeFolderLock(const AnsiString& albumPath, std::intptr_t& handle) {
    const std::string name = LockFileOf(albumPath);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(SaveLockWaitMilliseconds);
    int file = -1;
    for (LockTry result = TryLocking(name, file); result != LockTry::Taken; result = TryLocking(name, file)) {
        if (result == LockTry::Refused || std::chrono::steady_clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(LockPause);
    }
    handle = file;
    return true;
}

// The name goes before the lock: a run that opened it meanwhile finds it
// gone once it holds the flock. A file that is not ours at the name stays.
void ReleaseFolderLock(const AnsiString& albumPath, std::intptr_t handle) {
    const std::string name = LockFileOf(albumPath);
    const int file = static_cast<int>(handle);
    if (NameLeadsTo(name, file))
        unlink(name.c_str());
    close(file);
}

bool SameFile(const AnsiString& a, const AnsiString& b) {
    struct stat first, second;
    if (stat(PosixPath(a.c_str()).c_str(), &first) != 0 || stat(PosixPath(b.c_str()).c_str(), &second) != 0)
        return false;
    // An inode number is unique only within its device, so both must match; stat follows links, so
    // a link and its target are the same file.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsSecondName(const AnsiString& album, const AnsiString& name) {
    struct stat named, file;
    // lstat on the name but stat on the album: a symbolic link to the album is no second name,
    // while the album itself may be reached through one.
    return lstat(PosixPath(name.c_str()).c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
           stat(PosixPath(album.c_str()).c_str(), &file) == 0 && named.st_dev == file.st_dev &&
           named.st_ino == file.st_ino;
}

// pread leaves the stream's position alone and goes past its buffer, so written bytes must be
// flushed before they can be read here. A count below the one asked for means end of file or an
// error.
std::size_t ReadAt(std::FILE* stream, std::int64_t offset, void* buffer, std::size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n =
            pread(fileno(stream), bytes + got, count - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// The size the system knows; bytes still in the stream's buffer are not in it.
std::int64_t FileSizeOf(std::FILE* stream) {
    struct stat status;
    if (fstat(fileno(stream), &status) != 0)
        return -1;
    return static_cast<std::int64_t>(status.st_size);
}

std::uint32_t LastSystemError() { return static_cast<std::uint32_t>(errno); }

void ClearSystemError() { errno = 0; }
