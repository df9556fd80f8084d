// A stdio stream over a handle that a W call opened.
#pragma once

#include <cstdio>

#include "../Winapi.h"

// The stream in the mode given, which owns the handle; null when the handle
// is invalid or no stream can be made, the handle then closed.
std::FILE* StreamOf(HANDLE file, int flags, const char* mode);
