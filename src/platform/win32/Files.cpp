#include "../Files.h"

#include <io.h>

#include <string>

#include "../Winapi.h"

#include <winternl.h>

bool FlushToDisk(std::FILE* stream) {
    if (std::fflush(stream) != 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

namespace {

bool FlushFileNamed(const AnsiString& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const BOOL flushed = FlushFileBuffers(file);
    return CloseHandle(file) != 0 && flushed != 0;
}

} // namespace

bool LinkFile(const AnsiString& existing, const AnsiString& secondName) {
    if (CreateHardLinkA(secondName.c_str(), existing.c_str(), nullptr))
        return true;
    // File systems without hard links (FAT, some network shares) refuse so.
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED)
        return false;
    if (CopyFileA(existing.c_str(), secondName.c_str(), TRUE) && FlushFileNamed(secondName))
        return true;
    DeleteFileA(secondName.c_str());
    return false;
}

// The read-only test is made here because Wine run by root replaces such files.
bool RenameOver(const AnsiString& from, const AnsiString& to) {
    if (IsReadOnlyFile(to))
        return false;
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void FlushFolderOf(const AnsiString&) {}

namespace {

// A mutex name holds no '\' after its namespace prefix, and Windows paths
// ignore letter case. In UTF-16: CreateMutexA refuses names longer than
// MAX_PATH, which the prefix and a long album path make. Upper-cased by
// kernel32, since loading user32 costs every run a good part of its start.
std::wstring MutexNameOf(const AnsiString& path) {
    std::string full(GetFullPathNameA(path.c_str(), 0, nullptr, nullptr), '\0');
    full.resize(full.empty() ? 0 : GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr));
    std::wstring wide(full.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, full.data(), static_cast<int>(full.size()),
                                                             &wide[0], static_cast<int>(wide.size()))));
    std::wstring upper(wide.size(), L'\0');
    upper.resize(static_cast<std::size_t>(LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                                                       static_cast<int>(wide.size()), &upper[0],
                                                       static_cast<int>(upper.size()))));
    for (wchar_t& c : upper)
        if (c == L'\\')
            c = L'/';
    return L"Local\\albufix " + upper;
}

} // namespace

TSaveLock::TSaveLock(const AnsiString& albumPath) {
    const std::wstring name = MutexNameOf(albumPath);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex)
        return;
    // An abandoned mutex is one whose holder was killed: the lock is ours then.
    const DWORD waited = WaitForSingleObject(mutex, SaveLockWaitMilliseconds);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return;
    }
    Handle = reinterpret_cast<std::intptr_t>(mutex);
    Locked = true;
}

TSaveLock::~TSaveLock() {
    if (!Locked)
        return;
    ReleaseMutex(reinterpret_cast<HANDLE>(Handle));
    CloseHandle(reinterpret_cast<HANDLE>(Handle));
}

namespace {

// A file opened for no access but its attributes, closed with the object.
class TFileQuery {
public:
    explicit TFileQuery(const AnsiString& path)
        : Handle(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
    TFileQuery(const TFileQuery&) = delete;
    TFileQuery& operator=(const TFileQuery&) = delete;
    ~TFileQuery() {
        if (Opened())
            CloseHandle(Handle);
    }

    bool Opened() const { return Handle != INVALID_HANDLE_VALUE; }
    // The file's number on its volume.
    bool Index(LONGLONG& index) const {
        IO_STATUS_BLOCK status;
        FILE_INTERNAL_INFORMATION information;
        if (NtQueryInformationFile(Handle, &status, &information, sizeof information, FileInternalInformation) != 0)
            return false;
        index = information.IndexNumber.QuadPart;
        return true;
    }
    bool Volume(DWORD& serial) const {
        BY_HANDLE_FILE_INFORMATION information;
        if (!GetFileInformationByHandle(Handle, &information))
            return false;
        serial = information.dwVolumeSerialNumber;
        return true;
    }

private:
    HANDLE Handle;
};

} // namespace

// The volumes are compared only where the file numbers agree: Wine answers
// for a volume through its mount manager, a round trip to another process.
bool SameFile(const AnsiString& a, const AnsiString& b) {
    const TFileQuery first(a);
    const TFileQuery second(b);
    LONGLONG firstIndex = 0;
    LONGLONG secondIndex = 0;
    DWORD firstVolume = 0;
    DWORD secondVolume = 0;
    return first.Opened() && second.Opened() && first.Index(firstIndex) && second.Index(secondIndex) &&
           firstIndex == secondIndex && first.Volume(firstVolume) && second.Volume(secondVolume) &&
           firstVolume == secondVolume;
}

std::int64_t FileSizeOf(std::FILE* stream) { return _filelengthi64(_fileno(stream)); }
