// OpenFile in a file of its own, so that a test can link another in its place.
#include <fcntl.h>

#include <cstdio>
#include <string>

#include "../Files.h"
#include "../MomentaryHold.h"
#include "HandleStream.h"
#include "LongPath.h"

// Through the path's long form, as CreateNewFile, and shared as fopen
// shares. Windows refuses to write a read-only file by itself; Wine run by
// root does not, so the attribute is tested here too.
std::FILE* OpenFile(const AnsiString& path, const char* mode) {
    const std::string kind(mode);
    const bool writes = kind.find('+') != std::string::npos || kind[0] == 'w';
    const std::wstring name = LongPath(path);
    if (writes && IsReadOnlyName(name))
        return nullptr;
    return StreamOf(OpenWhileHeld(FileCall::Open,
                                  [&] {
                                      return CreateFileW(name.c_str(), GENERIC_READ | (writes ? GENERIC_WRITE : 0),
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                         kind[0] == 'w' ? CREATE_ALWAYS : OPEN_EXISTING,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr);
                                  }),
                    writes ? _O_RDWR : _O_RDONLY, mode);
}
