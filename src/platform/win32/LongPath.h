// Paths as the W calls of the Windows API take them, beyond MAX_PATH.
#pragma once

#include <string>

#include "../Vcl.h"

// The ANSI text in UTF-16, converted from the ANSI code page.
std::wstring WideOf(const AnsiString& text);

// The path's full form behind "\\?\" ("\\?\UNC\" for a share), which no call
// cuts at MAX_PATH; a path that starts with "\\?\" or "\\.\" stays as it is.
std::wstring LongPath(const AnsiString& path);

// The folder part of such a path, its last backslash kept ("\\?\C:\" stays
// the root folder, not the volume).
std::wstring FolderOf(const std::wstring& path);
