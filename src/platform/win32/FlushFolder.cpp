// FlushFolderOf in a file of its own, so that a test can link another in its place.
#include "../Files.h"
#include "../MomentaryHold.h"
#include "../Winapi.h"
#include "LongPath.h"

// A folder flushes only through a handle opened for writing (Wine's fsync
// of the folder), which another program's hold of the folder can refuse; a
// file system without the call answers so and counts as flushed.
bool FlushFolderOf(const AnsiString& path) {
    const std::wstring name = FolderOf(LongPath(path));
    return TryWhileHeld([&]() -> std::optional<TFileCallFailure> {
        HANDLE folder = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (folder == INVALID_HANDLE_VALUE)
            return FailedCall(FileCall::FlushFolder, GetLastError());
        const bool flushed = FlushFileBuffers(folder) != 0;
        const DWORD error = flushed ? ERROR_SUCCESS : GetLastError();
        CloseHandle(folder);
        if (flushed || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED)
            return std::nullopt;
        return FailedCall(FileCall::FlushFolder, error);
    });
}
