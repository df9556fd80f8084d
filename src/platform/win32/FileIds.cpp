// The ids of FileSystemCalls.h.
#include "FileSystemCalls.h"

#include <winternl.h>

bool FileIndexOf(HANDLE file, LONGLONG& index) {
    IO_STATUS_BLOCK status;
    FILE_INTERNAL_INFORMATION information;
    if (NtQueryInformationFile(file, &status, &information, sizeof information, FileInternalInformation) != 0)
        return false;
    index = information.IndexNumber.QuadPart;
    return true;
}

bool VolumeSerialOf(HANDLE file, DWORD& serial) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return false;
    serial = information.dwVolumeSerialNumber;
    return true;
}

bool FileIdOf(HANDLE file, FILE_ID_INFO& id) {
    return GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id) != 0;
}
