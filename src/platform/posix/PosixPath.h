// Windows paths on a POSIX file system: every '\' is read as '/'.
#pragma once

#include <string>

std::string PosixPath(const char* path);

// The folder of a posix path: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path);
