// OpenFile in a file of its own, so that a test can link another in its place.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../Files.h"
#include "../MomentaryHold.h"

// Windows refuses to write a read-only file by itself; Wine run by root does
// not, so the attribute is tested here too. The C library keeps the system's
// error of a failed open in _doserrno.
std::FILE* OpenFile(const AnsiString& path, const char* mode) {
    const bool writes = std::string(mode).find_first_of("wa+") != std::string::npos;
    if (writes && IsReadOnlyFile(path))
        return nullptr;
    std::FILE* stream = nullptr;
    TryWhileHeld([&]() -> std::optional<TFileCallFailure> {
        _doserrno = 0;
        stream = std::fopen(path.c_str(), mode);
        if (stream)
            return std::nullopt;
        return FailedCall(FileCall::Open, _doserrno);
    });
    return stream;
}
