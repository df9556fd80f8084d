#include "../Files.h"

#include <io.h>

#include <string>

#include "../Winapi.h"

// Windows refuses to write a read-only file by itself; Wine run by root does
// not, so the attribute is tested here too.
std::FILE* OpenFile(const AnsiString& path, const char* mode) {
    const bool writes = std::string(mode).find_first_of("wa+") != std::string::npos;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (writes && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return nullptr;
    return std::fopen(path.c_str(), mode);
}

bool RenameFile(const AnsiString& from, const AnsiString& to) { return MoveFileA(from.c_str(), to.c_str()) != 0; }

namespace {

struct FileIdentity {
    DWORD Volume = 0;
    DWORD IndexHigh = 0;
    DWORD IndexLow = 0;
};

bool IdentityOf(const AnsiString& path, FileIdentity& identity) {
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information;
    BOOL known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known)
        return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return true;
}

} // namespace

bool SameFile(const AnsiString& a, const AnsiString& b) {
    FileIdentity first, second;
    return IdentityOf(a, first) && IdentityOf(b, second) && first.Volume == second.Volume &&
           first.IndexHigh == second.IndexHigh && first.IndexLow == second.IndexLow;
}

// The msvcrt that the program links has no unlocked fread.
std::size_t ReadUnlocked(void* to, std::size_t count, std::FILE* stream) { return std::fread(to, 1, count, stream); }

// The runtime's buffer is not looked into: every read takes the common way.
const unsigned char* TakeBuffered(std::FILE*, std::size_t) { return nullptr; }

const unsigned char* PeekBuffered(std::FILE*, std::size_t& count) {
    count = 0;
    return nullptr;
}

std::int64_t FileSizeOf(std::FILE* stream) { return _filelengthi64(_fileno(stream)); }
