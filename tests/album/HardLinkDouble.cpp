/*
 * Counts each request for a hard link, then returns the error code set last or, when that is
 * ERROR_SUCCESS, the outcome of a real CreateHardLinkW.
 */
#include "HardLinkDouble.h"

#include "FileSystemCalls.h"

namespace {
DWORD Failing = ERROR_SUCCESS;
int Asked = 0;
} // namespace

void FailHardLinks(std::uint32_t error) {
    Failing = error;
    Asked = 0;
}

int HardLinksAsked() { return Asked; }

DWORD MakeHardLink(const std::wstring& existing, const std::wstring& secondName) {
    ++Asked;
    if (Failing != ERROR_SUCCESS)
        return Failing;
    return CreateHardLinkW(secondName.c_str(), existing.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
}
