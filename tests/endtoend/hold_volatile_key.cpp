// Holds a volatile key below HKEY_LOCAL_MACHINE for the end-to-end tests
// under Wine: makes the key, prints "held" and keeps it until its standard
// input ends. No non-volatile key can be made below a volatile one, so the
// run's keys below it cannot be created.
//
//     hold_volatile_key Software\Quorix
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hold_volatile_key KEY\n");
        return 2;
    }
    HKEY key;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, argv[1], 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS) {
        std::fprintf(stderr, "hold_volatile_key: %s cannot be made\n", argv[1]);
        return 1;
    }
    if (disposition != REG_CREATED_NEW_KEY) {
        std::fprintf(stderr, "hold_volatile_key: %s exists already\n", argv[1]);
        RegCloseKey(key);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    RegCloseKey(key);
    return 0;
}
