// A stdio stream over a handle that a W call opened, and the opening of
// such a handle under the rule of a moment's hold.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "../MomentaryHold.h"
#include "../Winapi.h"

// The stream in the mode given, which owns the handle; null when the handle
// is invalid or no stream can be made, the handle then closed.
std::FILE* StreamOf(HANDLE file, int flags, const char* mode);

// The handle that open gives, opened again while its failure is another
// program's hold that may pass; INVALID_HANDLE_VALUE when it cannot be.
HANDLE OpenWhileHeld(FileCall call, const std::function<HANDLE()>& open);

// Whether the path, already in its long form, names a read-only file.
bool IsReadOnlyName(const std::wstring& name);
