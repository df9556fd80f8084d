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

// Every file of the tests lies on one volume.
bool VolumeSerialOf(HANDLE, DWORD& serial) {
    serial = 1;
    return true;
}

bool FileIdOf(HANDLE file, FILE_ID_INFO& id) {
    return Answered && GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id) != 0;
}
