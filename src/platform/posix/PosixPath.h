// Windows paths on a POSIX file system: every '\' is read as '/'.
#pragma once

#include <string>

std::string PosixPath(const char* path);
