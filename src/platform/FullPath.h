// Whether a path names its place whatever the current folder and drive.
#pragma once

#include "Vcl.h"

// Which system's paths: Windows', which begin at a drive or a share, or
// posix', which begin at the one root ('\' read as '/').
enum class PathRules { Windows, Posix };

// The rules of the system the program runs on, set by its backend.
extern const PathRules SystemPathRules;

// Windows: a drive letter, a colon and a separator ("C:\", "C:/"), or two
// separators, a name and a separator and more ("\\server\share",
// "\\?\C:\", "\\?\UNC\server\share", "\\.\C:\"). Posix: a leading '/' or '\'.
bool IsFullPath(const AnsiString& path, PathRules rules = SystemPathRules);
