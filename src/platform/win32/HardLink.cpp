// The hard link of FileSystemCalls.h.
#include "FileSystemCalls.h"

DWORD MakeHardLink(const std::wstring& existing, const std::wstring& secondName) {
    return CreateHardLinkW(secondName.c_str(), existing.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
}
