#include "FileIdDouble.h"

#include "FileSystemCalls.h"

namespace {
bool Answered = true;
} // namespace

void AnswerLongFileIds(bool answered) { Answered = answered; }

bool FileIndexOf(HANDLE, LONGLONG& index) {
    index = 7;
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
    return Answered && GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id) != 0;
}
