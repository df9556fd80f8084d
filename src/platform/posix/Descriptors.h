// What the posix backend does with file descriptors in more than one place.
#pragma once

#include <cstddef>
#include <string>

// Writes all count bytes to fd, through short writes and interruptions.
bool WriteAll(int fd, const char* bytes, std::size_t count);

// Has the system write the names in a folder to the disk, so that renames
// there last; nothing where the file system cannot sync a folder.
void SyncFolder(const std::string& folder);
