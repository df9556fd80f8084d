// FlushFolderOf in a file of its own, so that a test can link another in its place.
#include "../Files.h"
#include "../Winapi.h"
#include "LongPath.h"

// A folder flushes only through a handle opened for writing (Wine's fsync
// of the folder); a file system without the call answers so and counts as
// flushed.
bool FlushFolderOf(const AnsiString& path) {
    HANDLE folder = CreateFileW(FolderOf(LongPath(path)).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = FlushFileBuffers(folder) != 0 || GetLastError() == ERROR_INVALID_FUNCTION ||
                         GetLastError() == ERROR_NOT_SUPPORTED;
    CloseHandle(folder);
    return flushed;
}
