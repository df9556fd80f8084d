// File operations of the album store that depend on the system: paths are
// Windows texts, which the posix backend maps onto its own file system. On
// Windows each call that another program's hold of a file can fail is tried
// again while the hold may pass (MomentaryHold.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "Vcl.h"

// fopen ("rb", "r+b" or "w+b") with the path as the system reads it, at any
// length; null on failure, and for a read-only file opened for writing.
std::FILE* OpenFile(const AnsiString& path, const char* mode);

// What lies at a path, asked at any length; a relative path is taken from
// the current folder. What cannot be reached counts as missing.
enum class PathKind { Missing, File, Folder };
PathKind KindOfPath(const AnsiString& path);

// Why OpenRegularFile gave no stream.
enum class OpenRefusal { None, Unreadable, Folder, NotRegular };

// Opens a regular file "rb" without ever waiting on what is not one (a FIFO,
// a device, a folder), which is refused and named in refusal.
std::FILE* OpenRegularFile(const AnsiString& path, OpenRefusal& refusal);

// True when the path names a file with the read-only attribute (posix: no
// write bit at all).
bool IsReadOnlyFile(const AnsiString& path);

// Creates the file for reading and writing where nothing at all lies at its
// name (no file, no link, dangling or not); null otherwise.
std::FILE* CreateNewFile(const AnsiString& path);

// Removes what a killed save left at the name, only when it is a plain file
// of the folder that the name says and not read-only, never through a link:
// a link, a folder or a read-only file is left as it is. True when nothing
// lies at the name any more.
bool RemoveLeftover(const AnsiString& path);

// Flushes the stream, then has the system write the file's data to the disk.
bool FlushToDisk(std::FILE* stream);

// Gives an existing file a second name, a hard link; where the file system
// has no hard links, the second name is a copy flushed to the disk. Fails
// when anything lies at the second name.
bool LinkFile(const AnsiString& existing, const AnsiString& secondName);

// Renames a file, replacing in one step any file of the new name that is not
// read-only. Fails while another program holds either file open where the
// system forbids that (Windows), and when the source's name is still there
// afterwards (Wine over a link to the file itself).
bool RenameOver(const AnsiString& from, const AnsiString& to);

// True when no program holds the file open without sharing its deletion,
// which a rename of it, or over it, needs (Windows; posix: always).
bool CanBeRenamed(const AnsiString& path);

// Has the system write the names in the file's folder to the disk, so that
// the renames made there so far last and come before any later one (posix:
// fsync of the folder; Windows: FlushFileBuffers of the folder). False when
// the flush fails; a file system without such a call counts as flushed.
bool FlushFolderOf(const AnsiString& path);

// Keeps two saves in one folder from running at once, whatever path text
// names it: the lock file albufix.lock in the album's folder, where only
// those who may write the folder can make a name (Windows: made anew and
// open for nobody else, gone when closed; posix: flock of the file, which
// is removed when let go). The constructor waits up to ten seconds while
// another run holds it, and gives up at once where its file cannot be made
// for another reason; released by the destructor. Taken again on the same
// thread while it lives, it is that lock: held at once, or not held where
// the first gave up.
class TSaveLock {
public:
    explicit TSaveLock(const AnsiString& albumPath);
    ~TSaveLock();
    TSaveLock(const TSaveLock&) = delete;
    TSaveLock& operator=(const TSaveLock&) = delete;

    bool Held() const { return Locked; }

private:
    std::string Identity;
    bool Locked = false;
};

// How long TSaveLock waits for a save that holds the lock.
constexpr int SaveLockWaitMilliseconds = 10000;

// True when both paths name one existing file (links, letter case and
// relative forms included).
bool SameFile(const AnsiString& a, const AnsiString& b);

// True when the name is a plain file of its folder, as RemoveLeftover tests
// it, and the album's file: not a link to the album.
bool IsSecondName(const AnsiString& album, const AnsiString& name);

// Reads up to count bytes of the file behind the stream from offset on, with
// one call of the system where it gives them all, past the stream's buffer
// and without seeking it: what the stream's buffer holds unwritten is not
// seen. The bytes read, fewer only where the file ends or cannot be read.
std::size_t ReadAt(std::FILE* stream, std::int64_t offset, void* buffer, std::size_t count);

// The size of the file behind the stream as the file system has it, or -1.
// Data still in the stream's buffer is not counted.
std::int64_t FileSizeOf(std::FILE* stream);

// The system's error of the last call on this thread that gave one: errno
// (posix), GetLastError (Windows). ClearSystemError sets none first, so that
// a call that fails without one leaves 0.
std::uint32_t LastSystemError();
void ClearSystemError();
