// What the posix backend does with file descriptors in more than one place.
#pragma once

#include <cstddef>
#include <string>

// Writes all count bytes to fd, through short writes and interruptions.
bool WriteAll(int fd, const char* bytes, std::size_t count);

// Has the system write the names in a folder to the disk, so that renames
// there last. False when the folder cannot be opened or synced; a file
// system that has no such sync (EINVAL) counts as synced.
bool SyncFolder(const std::string& folder);
