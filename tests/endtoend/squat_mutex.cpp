// Makes the name of the named mutex by which Albufix once locked a folder,
// as any user of the machine could, for the end-to-end tests under Wine: a
// mutex held and open to everyone (a NULL DACL), a mutex that denies
// everyone (an empty DACL), or an event of that name. It prints "held" and
// keeps the object until its standard input ends.
//
//     squat_mutex open|denying|event FOLDER
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// "Global\albufix " and the folder's volume serial number and file number, in hexadecimal.
std::string OldLockName(const char* folder) {
    const HANDLE handle = CreateFileA(folder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &information);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    if (!known)
        return "";
    char name[64];
    std::snprintf(name, sizeof name, "Global\\albufix %08lX-%08lX%08lX", information.dwVolumeSerialNumber,
                  information.nFileIndexHigh, information.nFileIndexLow);
    return name;
}

HANDLE Squat(const char* kind, const std::string& name) {
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ACL empty;
    InitializeAcl(&empty, sizeof empty, ACL_REVISION);
    const bool denying = std::strcmp(kind, "denying") == 0;
    SetSecurityDescriptorDacl(&descriptor, TRUE, denying ? &empty : nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    if (std::strcmp(kind, "event") == 0)
        return CreateEventA(&attributes, TRUE, FALSE, name.c_str());
    return CreateMutexA(&attributes, TRUE, name.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "open") != 0 && std::strcmp(argv[1], "denying") != 0 &&
                      std::strcmp(argv[1], "event") != 0)) {
        std::fprintf(stderr, "usage: squat_mutex open|denying|event FOLDER\n");
        return 2;
    }
    const std::string name = OldLockName(argv[2]);
    const HANDLE object = name.empty() ? nullptr : Squat(argv[1], name);
    if (!object) {
        std::fprintf(stderr, "squat_mutex: %s cannot be made (error %lu)\n", name.c_str(), GetLastError());
        return 1;
    }
    std::printf("held %s\n", name.c_str());
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(object);
    return 0;
}
