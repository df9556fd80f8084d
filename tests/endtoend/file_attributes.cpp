// file_attributes: tells what GetFileAttributesA finds at each path, for the
// tests that check that the paths Albufix stored name what they should.
//
// Usage: file_attributes PATH-IN-HEX...
// Each path comes as the hex of its ANSI bytes. One line per path: "folder",
// "file" or "missing".
#include <windows.h>

#include <cstdio>

#include "Hex.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string path = FromHex(argv[i]);
        const DWORD attributes = GetFileAttributesA(path.c_str());
        const char* found = attributes == INVALID_FILE_ATTRIBUTES          ? "missing"
                            : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "folder"
                                                                           : "file";
        std::printf("%s\n", found);
    }
    return 0;
}
