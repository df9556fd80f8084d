// The calls whose answers differ between file systems (NTFS, ReFS, FAT, the
// shares), each in a file of its own so that a test can link others in its
// place and give the answers that Wine never gives.
#pragma once

#include <string>

#include "../Winapi.h"

// The file's number on its volume: 64 bits, unique on NTFS, not on ReFS.
bool FileIndexOf(HANDLE file, LONGLONG& index);

// The serial number of the file's volume.
bool VolumeSerialOf(HANDLE file, DWORD& serial);

// The file's 128-bit id with its volume's 64-bit serial number, unique on
// every file system (Windows 8 and later); false where the system has none.
bool FileIdOf(HANDLE file, FILE_ID_INFO& id);

// Makes the hard link; the system's error code where it cannot, else ERROR_SUCCESS.
DWORD MakeHardLink(const std::wstring& existing, const std::wstring& secondName);
