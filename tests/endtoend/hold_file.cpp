// Holds a file open as another program does for a moment (a virus scanner,
// the search indexer) or for good (the album application), for the
// end-to-end tests under Wine. It opens the file for reading with the
// sharing given, prints "held", and closes it MILLISECONDS after albufix.exe
// has started, or when its standard input ends. With "appear" it first
// waits for the name to appear and holds the file from that moment on;
// "glimpse" does so too, opening it for its attributes alone, as Explorer
// or a scanner may, which no sharing refuses; with "lock" it makes the file
// where nothing lies at the name, as a run makes its lock file, gone once
// closed.
//
//     hold_file SHARING MILLISECONDS|forever PATH [appear|glimpse|lock]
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

enum class Way { Read, Appear, Glimpse, Lock };

Way WayOf(const char* word) {
    const char* const words[] = {"", "appear", "glimpse", "lock"};
    for (int way = 0; way < 4; ++way)
        if (std::strcmp(word, words[way]) == 0)
            return static_cast<Way>(way);
    return Way::Read;
}

HANDLE Open(const char* path, DWORD sharing, Way way) {
    if (way == Way::Lock)
        return CreateFileA(path, DELETE, sharing, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    return CreateFileA(path, way == Way::Glimpse ? FILE_READ_ATTRIBUTES : GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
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
    const Way way = argc == 5 ? WayOf(argv[4]) : Way::Read;
    if (argc != 4 && !(argc == 5 && way != Way::Read)) {
        std::fprintf(stderr, "usage: hold_file SHARING MILLISECONDS|forever PATH [appear|glimpse|lock]\n");
        return 2;
    }
    const DWORD sharing = SharingOf(argv[1]);
    const bool forever = std::strcmp(argv[2], "forever") == 0;
    const bool appear = way == Way::Appear || way == Way::Glimpse;
    if (appear)
        Say("watching");
    HANDLE file = Open(argv[3], sharing, way);
    while (appear && file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
        file = Open(argv[3], sharing, way);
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
