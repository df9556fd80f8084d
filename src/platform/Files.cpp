/*
 * Tests the read-only state with one attribute query.
 */
#include "Files.h"

#include "Winapi.h"

bool IsReadOnlyFile(const AnsiString& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A failed query or a folder answers false.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}
