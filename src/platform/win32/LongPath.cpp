/*
 * Widens an ANSI path to UTF-16, makes it absolute, then picks the prefix by the kind of path that
 * results.
 */
#include "LongPath.h"

#include "../Winapi.h"

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// Doubled backslashes and "." parts are resolved here: "\\?\" paths are taken literally.
std::wstring FullPathOf(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    // The first call's size counts the terminating null, this one's result does not, so the resize
    // trims it.
    full.resize(size == 0 ? 0 : GetFullPathNameW(path.c_str(), size, &full[0], nullptr));
    return full;
}

} // namespace

std::wstring WideOf(const AnsiString& text) {
    std::wstring wide(text.size(), L'\0');
    // UTF-16 units never outnumber the ANSI bytes, so one call suffices.
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                                             &wide[0], static_cast<int>(wide.size()))));
    return wide;
}

std::wstring LongPath(const AnsiString& path) {
    const std::wstring wide = WideOf(path);
    if (StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\"))
        return wide;
    const std::wstring full = FullPathOf(wide);
    // NUL expands to "\\.\NUL", which the share test below would also match.
    if (StartsWith(full, L"\\\\.\\"))
        return full;
    // "\\server\share" becomes "\\?\UNC\server\share".
    if (StartsWith(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Without a backslash, npos + 1 wraps to 0 and the folder is empty.
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }
