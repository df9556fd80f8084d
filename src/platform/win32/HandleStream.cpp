/*
 * Opens a Windows handle under the retry rule and hands its ownership to a stdio stream.
 */
#include "HandleStream.h"

#include <fcntl.h>
#include <io.h>

#include <cstdint>

std::FILE* StreamOf(HANDLE file, int flags, const char* mode) {
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    // From here the descriptor owns the handle, so a failed _fdopen needs only _close, which
    // closes the handle too.
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), flags | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, mode);
    if (!stream)
        _close(descriptor);
    return stream;
}

HANDLE OpenWhileHeld(FileCall call, const std::function<HANDLE()>& open) {
    HANDLE file = INVALID_HANDLE_VALUE;
    TryWhileHeld([&]() -> std::optional<TFileCallFailure> {
        file = open();
        if (file != INVALID_HANDLE_VALUE)
            return std::nullopt;
        return FailedCall(call, GetLastError());
    });
    return file;
}
