#include "../Files.h"
#include "../FullPath.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "../FolderLock.h"
#include "../MomentaryHold.h"
#include "../Winapi.h"
#include "FileSystemCalls.h"
#include "HandleStream.h"
#include "LongPath.h"

#include <winternl.h>

namespace {

// Opening flags of a name that must not be followed: a link is opened itself,
// a folder opens too, and both are then told apart from a plain file.
constexpr DWORD NameItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An open handle, closed with the object.
class THandle {
public:
    explicit THandle(HANDLE handle) : Handle(handle) {}
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    ~THandle() {
        if (Opened())
            CloseHandle(Handle);
    }

    bool Opened() const { return Handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return Handle; }

private:
    HANDLE Handle;
};

DWORD AttributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

bool IsReadOnly(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// The path that the system finally reached through the handle, links
// resolved, in the system's own form. Asked of the object itself:
// GetFinalPathNameByHandleW stops at MAX_PATH under Wine.
std::wstring FinalPathOf(HANDLE handle) {
    // Room for the longest path of all, 32,767 characters.
    std::vector<std::uint64_t> buffer((sizeof(OBJECT_NAME_INFORMATION) + 65536) / sizeof(std::uint64_t) + 1);
    const auto* information = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
    ULONG size = 0;
    if (NtQueryObject(handle, ObjectNameInformation, buffer.data(),
                      static_cast<ULONG>(buffer.size() * sizeof(std::uint64_t)), &size) != 0)
        return L"";
    return std::wstring(information->Name.Buffer, information->Name.Length / sizeof(wchar_t));
}

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// What the name should finally reach when it is a file of its folder: the
// folder's final path and the name's last part.
std::wstring FinalPathInFolder(const std::wstring& name) {
    const std::wstring folderPath = FolderOf(name);
    const THandle folder(
        CreateFileW(folderPath.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::wstring path = folder.Opened() ? FinalPathOf(folder.Get()) : L"";
    if (path.empty())
        return path;
    if (path.back() != L'\\')
        path += L'\\';
    return path + name.substr(folderPath.size());
}

// A file that the name itself names in its own folder: neither a folder nor
// a reparse point, and not a Unix link under Wine, which looks like a plain
// file but leads the handle to its target.
bool IsPlainFileOf(HANDLE file, const std::wstring& name, DWORD& attributes) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return false;
    attributes = information.dwFileAttributes;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return false;
    const std::wstring reached = FinalPathOf(file);
    return !reached.empty() && SameTextIgnoringCase(reached, FinalPathInFolder(name));
}

// Nothing at all lies at the name: a delete that waits for its holder to
// close still answers there (on Windows with access denied).
bool NothingAt(const std::wstring& name) {
    if (AttributesOf(name) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool CopyAll(HANDLE from, HANDLE to) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return false;
        if (got == 0)
            return true;
        DWORD written = 0;
        if (!WriteFile(to, buffer.data(), got, &written, nullptr) || written != got)
            return false;
    }
}

// A new file of the same bytes, made where nothing lies at its name and on
// the disk before it counts.
bool CopyDurably(const std::wstring& from, const std::wstring& to) {
    const THandle in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.Opened())
        return false;
    bool copied = false;
    {
        const THandle out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!out.Opened())
            return false;
        copied = CopyAll(in.Get(), out.Get()) && FlushFileBuffers(out.Get());
    }
    if (!copied)
        DeleteFileW(to.c_str());
    return copied;
}

} // namespace

THoldClock SystemHoldClock() {
    return {[] { return static_cast<std::int64_t>(GetTickCount64()); },
            [](std::int64_t milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }};
}

bool IsReadOnlyName(const std::wstring& name) { return IsReadOnly(AttributesOf(name)); }

bool IsReadOnlyFile(const AnsiString& path) { return IsReadOnlyName(LongPath(path)); }

bool FlushToDisk(std::FILE* stream) {
    if (std::fflush(stream) != 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

std::FILE* CreateNewFile(const AnsiString& path) {
    const std::wstring name = LongPath(path);
    return StreamOf(OpenWhileHeld(FileCall::Create,
                                  [&] {
                                      return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
                                  }),
                    _O_RDWR, "w+b");
}

const PathRules SystemPathRules = PathRules::Windows;

PathKind KindOfPath(const AnsiString& path) {
    const DWORD attributes = AttributesOf(LongPath(path));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

// NUL and COM1 have a plain file's attributes: only the handle's type tells
// them apart, and reading them could wait for ever.
std::FILE* OpenRegularFile(const AnsiString& path, OpenRefusal& refusal) {
    const std::wstring name = LongPath(path);
    refusal = OpenRefusal::None;
    const DWORD attributes = AttributesOf(name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        refusal = OpenRefusal::Folder;
        return nullptr;
    }
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        refusal = OpenRefusal::Unreadable;
        return nullptr;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        refusal = OpenRefusal::NotRegular;
        return nullptr;
    }
    std::FILE* stream = StreamOf(file, _O_RDONLY, "rb");
    if (!stream)
        refusal = OpenRefusal::Unreadable;
    return stream;
}

namespace {

// One try of a removal through a handle of the name itself: Wine's deletes
// by name follow a Unix link to its target. The name goes once its last
// holder closes it; until then the tries again only look whether it went.
std::optional<TFileCallFailure> TryRemoving(const std::wstring& name, bool& removed) {
    if (!removed) {
        const THandle file(CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                       NameItself, nullptr));
        if (!file.Opened()) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return std::nullopt;
            return FailedCall(FileCall::Remove, error);
        }
        DWORD attributes = 0;
        if (!IsPlainFileOf(file.Get(), name, attributes) || IsReadOnly(attributes))
            return FailedCall(FileCall::Remove, 0);
        FILE_DISPOSITION_INFO disposition{TRUE};
        if (!SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof disposition))
            return FailedCall(FileCall::Remove, GetLastError());
        removed = true;
    }
    if (NothingAt(name))
        return std::nullopt;
    TFileCallFailure stillThere{FileCall::Remove};
    stillThere.StillThereAfterRemoval = true;
    return stillThere;
}

// One try of a rename. The read-only test is made here because Wine run by
// root replaces such files. Wine reports a rename onto a link to the file
// itself as done and leaves both names: a rename counts only once its
// source name is gone.
std::optional<TFileCallFailure> TryRenaming(const std::wstring& source, const std::wstring& target) {
    if (IsReadOnly(AttributesOf(target)))
        return FailedCall(FileCall::Rename, 0);
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        return FailedCall(FileCall::Rename, error, AttributesOf(target));
    }
    if (AttributesOf(source) != INVALID_FILE_ATTRIBUTES)
        return FailedCall(FileCall::Rename, 0);
    return std::nullopt;
}

} // namespace

bool RemoveLeftover(const AnsiString& path) {
    const std::wstring name = LongPath(path);
    bool removed = false;
    return TryWhileHeld([&] { return TryRemoving(name, removed); });
}

bool LinkFile(const AnsiString& existing, const AnsiString& secondName) {
    const std::wstring from = LongPath(existing);
    const std::wstring to = LongPath(secondName);
    DWORD error = ERROR_SUCCESS;
    if (TryWhileHeld([&]() -> std::optional<TFileCallFailure> {
            error = MakeHardLink(from, to);
            if (error == ERROR_SUCCESS)
                return std::nullopt;
            return FailedCall(FileCall::Create, error);
        }))
        return true;
    // Where the file system or share has no hard links, each answers with a
    // code of its own (FAT, ReFS, SMB, NAS). The copy, too, is made only
    // where nothing lies at the name, and reaches the disk before anything
    // renames it.
    return error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS && CopyDurably(from, to) &&
           FlushFolderOf(secondName);
}

bool RenameOver(const AnsiString& from, const AnsiString& to) {
    const std::wstring source = LongPath(from);
    const std::wstring target = LongPath(to);
    return TryWhileHeld([&] { return TryRenaming(source, target); });
}

// What a rename of the file needs of those who hold it open: that they share deleting.
bool CanBeRenamed(const AnsiString& path) {
    const std::wstring name = LongPath(path);
    const THandle file(OpenWhileHeld(FileCall::RenameCheck, [&] {
        return CreateFileW(name.c_str(), DELETE, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    }));
    return file.Opened();
}

namespace {

// The bytes of the value in hexadecimal.
template <typename Value> std::string HexOf(const Value& value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    std::string text;
    for (std::size_t i = 0; i < sizeof value; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

} // namespace

// The folder's volume and file id, which every path text of it shares (a
// "\\?\" form, another drive letter, a link to it, its short name) and no
// save changes, unlike the album's own id: the 128-bit one where the system
// has it, as the 64-bit number is not unique on ReFS.
std::string FolderIdentityOf(const AnsiString& albumPath) {
    const THandle folder(CreateFileW(FolderOf(LongPath(albumPath)).c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILE_ID_INFO id;
    if (folder.Opened() && FileIdOf(folder.Get(), id))
        return HexOf(id);
    LONGLONG index = 0;
    DWORD serial = 0;
    if (!folder.Opened() || !FileIndexOf(folder.Get(), index) || !VolumeSerialOf(folder.Get(), serial))
        return "";
    return HexOf(serial) + "-" + HexOf(index);
}

namespace {

// Another run's lock is looked for again this often.
constexpr DWORD LockPauseMilliseconds = 10;

// The lock file at the name, made only where nothing lies there, and gone
// once its handle closes, its process killed or not; no other open of it
// succeeds meanwhile.
HANDLE CreateLockFile(const std::wstring& name) {
    return CreateFileW(name.c_str(), DELETE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

} // namespace

// What lies at the name is another run's lock when it cannot be opened for
// a sharing violation, a power loss's leftover when it is a plain file of
// the folder, which is removed as a save's leftovers are, and refused (a
// link, a folder, a read-only file) otherwise. The delete on close is set
// only on a file that this run made.
bool TakeFolderLock(const AnsiString& albumPath, std::intptr_t& handle) {
    const std::wstring name = FolderOf(LongPath(albumPath)) + WideOf(LockFileName);
    const ULONGLONG giveUp = GetTickCount64() + SaveLockWaitMilliseconds;
    // Removed: our removal of a leftover waits for its name to go.
    bool removed = false;
    // A name that the create meets and the removal does not find twice in a
    // row is none of a file's (a dangling link under Wine).
    bool vanished = false;
    for (;;) {
        if (!removed) {
            const HANDLE lock = CreateLockFile(name);
            if (lock != INVALID_HANDLE_VALUE) {
                handle = reinterpret_cast<std::intptr_t>(lock);
                return true;
            }
            const DWORD error = GetLastError();
            // A lock let go while another program holds it open for its
            // attributes alone, which no sharing refuses, stays until that
            // one closes, and Windows refuses its name with access denied.
            removed = error == ERROR_ACCESS_DENIED && !NothingAt(name);
            if (error != ERROR_FILE_EXISTS && !removed)
                return false;
        }
        const std::optional<TFileCallFailure> failure = TryRemoving(name, removed);
        if (!failure) {
            if (!removed && vanished)
                return false;
            vanished = !removed;
            removed = false;
            continue;
        }
        if (!HoldMayPass(*failure) || GetTickCount64() >= giveUp)
            return false;
        Sleep(LockPauseMilliseconds);
    }
}

void ReleaseFolderLock(const AnsiString&, std::intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

namespace {

// A file opened for no access but its attributes, closed with the object.
class TFileQuery {
public:
    TFileQuery(const std::wstring& path, DWORD flags)
        : File(CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, flags, nullptr)) {}

    bool Opened() const { return File.Opened(); }
    HANDLE Get() const { return File.Get(); }
    bool Index(LONGLONG& index) const { return FileIndexOf(File.Get(), index); }
    bool Volume(DWORD& serial) const { return VolumeSerialOf(File.Get(), serial); }
    bool Id(FILE_ID_INFO& id) const { return FileIdOf(File.Get(), id); }

private:
    THandle File;
};

// Where two 64-bit numbers agree, which on ReFS two files' can, the 128-bit
// ids tell; where the system has none, the 64-bit answer stands. Each is
// asked only where the cheaper ones agree: Wine answers for a volume
// through its mount manager, a round trip to another process, and takes
// some 0.6 ms for a 128-bit id.
bool SameFile(const TFileQuery& first, const TFileQuery& second) {
    LONGLONG firstIndex = 0;
    LONGLONG secondIndex = 0;
    DWORD firstVolume = 0;
    DWORD secondVolume = 0;
    if (!first.Opened() || !second.Opened() || !first.Index(firstIndex) || !second.Index(secondIndex) ||
        firstIndex != secondIndex || !first.Volume(firstVolume) || !second.Volume(secondVolume) ||
        firstVolume != secondVolume)
        return false;
    FILE_ID_INFO firstId;
    FILE_ID_INFO secondId;
    if (!first.Id(firstId) || !second.Id(secondId))
        return true;
    return firstId.VolumeSerialNumber == secondId.VolumeSerialNumber &&
           std::memcmp(firstId.FileId.Identifier, secondId.FileId.Identifier, sizeof firstId.FileId.Identifier) == 0;
}

} // namespace

bool SameFile(const AnsiString& a, const AnsiString& b) {
    return SameFile(TFileQuery(LongPath(a), FILE_FLAG_BACKUP_SEMANTICS),
                    TFileQuery(LongPath(b), FILE_FLAG_BACKUP_SEMANTICS));
}

// Where a name has the album's file number, whether it reaches the album as a
// link does is asked last: only a killed save leaves such a name.
bool IsSecondName(const AnsiString& album, const AnsiString& name) {
    const std::wstring second = LongPath(name);
    const TFileQuery named(second, NameItself);
    DWORD attributes = 0;
    return SameFile(TFileQuery(LongPath(album), 0), named) && IsPlainFileOf(named.Get(), second, attributes);
}

// A seek of the descriptor and a read: a read at an offset of its own
// (OVERLAPPED) measured many times slower under Wine. The stream
// sets the file pointer afresh on its next seek.
std::size_t ReadAt(std::FILE* stream, std::int64_t offset, void* buffer, std::size_t count) {
    const int descriptor = _fileno(stream);
    if (_lseeki64(descriptor, offset, SEEK_SET) != offset)
        return 0;
    auto* bytes = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < count) {
        const auto ask = static_cast<unsigned>(std::min<std::size_t>(count - got, 1u << 30));
        const int n = _read(descriptor, bytes + got, ask);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::int64_t FileSizeOf(std::FILE* stream) { return _filelengthi64(_fileno(stream)); }

std::uint32_t LastSystemError() { return GetLastError(); }

void ClearSystemError() { SetLastError(ERROR_SUCCESS); }
