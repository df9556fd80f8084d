#include "FullPath.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsDrivePath(const AnsiString& path) {
    return path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]);
}

// The first part after the two separators is the server, or "?" and "." of
// the device paths; a part must follow it.
bool IsSharePath(const AnsiString& path) {
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1]))
        return false;
    const std::size_t end = path.find_first_of("\\/", 2);
    return end != AnsiString::npos && end > 2 && end + 1 < path.size() && !IsSeparator(path[end + 1]);
}

} // namespace

bool IsFullPath(const AnsiString& path, PathRules rules) {
    if (rules == PathRules::Posix)
        return !path.empty() && IsSeparator(path[0]);
    return IsDrivePath(path) || IsSharePath(path);
}
