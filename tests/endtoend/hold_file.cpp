// Holds a file open as another program does for a moment (a virus scanner,
// the search indexer) or for good (the album application), for the
// end-to-end tests under Wine. It opens the file for reading with the
// sharing given, prints "held", and closes it MILLISECONDS after albufix.exe
// has started, or when its standard input ends. With "appear" it first
// waits for the name to appear and holds the file from that moment on; with
// "lock" it makes the file where nothing lies at the name, as a run makes
// its lock file, gone once closed.
//
//     hold_file SHARING MILLISECONDS|forever PATH [appear|lock]
//
// SHARING is any of the letters r, w and d (FILE_SHARE_READ, _WRITE,
// _DELETE), or "-" for none.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

DWORD SharingOf(const char* letters) {
    DWORD sharing = 0;
    for (const char* c = letters; *c; ++c)
        sharing |= *c == 'r' ? FILE_SHARE_READ : *c == 'w' ? FILE_SHARE_WRITE : *c == 'd' ? FILE_SHARE_DELETE : 0;
    return sharing;
}

HANDLE Open(const char* path, DWORD sharing, bool lock) {
    if (lock)
        return CreateFileA(path, DELETE, sharing, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    return CreateFileA(path, GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool AlbufixRuns() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32 process;
    process.dwSize = sizeof process;
    bool found = false;
    for (BOOL more = Process32First(snapshot, &process); more && !found; more = Process32Next(snapshot, &process))
        found = _stricmp(process.szExeFile, "albufix.exe") == 0;
    CloseHandle(snapshot);
    return found;
}

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const char* how = argc == 5 ? argv[4] : "";
    if (argc != 4 && !(argc == 5 && (std::strcmp(how, "appear") == 0 || std::strcmp(how, "lock") == 0))) {
        std::fprintf(stderr, "usage: hold_file SHARING MILLISECONDS|forever PATH [appear|lock]\n");
        return 2;
    }
    const DWORD sharing = SharingOf(argv[1]);
    const bool forever = std::strcmp(argv[2], "forever") == 0;
    const bool appear = std::strcmp(how, "appear") == 0;
    const bool lock = std::strcmp(how, "lock") == 0;
    if (appear)
        Say("watching");
    HANDLE file = Open(argv[3], sharing, lock);
    while (appear && file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
        file = Open(argv[3], sharing, lock);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_file: %s cannot be opened (error %lu)\n", argv[3], GetLastError());
        return 1;
    }
    Say("held");
    if (forever) {
        while (std::getchar() != EOF) {
        }
    } else {
        while (!appear && !AlbufixRuns())
            Sleep(1);
        Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    }
    CloseHandle(file);
    Say("released");
    return 0;
}
