// The long form that every W call of the platform layer is given: Wine
// takes paths beyond MAX_PATH without it, so only its text shows that
// Windows would reach them.
#include <gtest/gtest.h>

#include "Winapi.h"
#include "win32/LongPath.h"

namespace {

std::wstring CurrentFolder() {
    wchar_t folder[32768];
    const DWORD length = GetCurrentDirectoryW(32768, folder);
    return std::wstring(folder, length);
}

TEST(LongPath, EachFormOfPath) {
    const std::wstring deep = std::wstring(300, L'x');
    const struct Case {
        AnsiString Path;
        std::wstring Long;
    } cases[] = {
        {"C:\\Velmo\\VelSamp.vab", L"\\\\?\\C:\\Velmo\\VelSamp.vab"},
        {"C:/Velmo/VelSamp.vab", L"\\\\?\\C:\\Velmo\\VelSamp.vab"},
        {"C:\\Velmo\\\\VelSamp.vab", L"\\\\?\\C:\\Velmo\\VelSamp.vab"},
        {"C:\\Velmo\\.\\x\\..\\VelSamp.vab", L"\\\\?\\C:\\Velmo\\VelSamp.vab"},
        {"C:\\Velmo ", L"\\\\?\\C:\\Velmo"},
        {"C:\\" + std::string(300, 'x') + "\\VelSamp.vab", L"\\\\?\\C:\\" + deep + L"\\VelSamp.vab"},
        {"\\\\server\\share\\Velmo\\VelSamp.vab", L"\\\\?\\UNC\\server\\share\\Velmo\\VelSamp.vab"},
        {"//server/share/Velmo", L"\\\\?\\UNC\\server\\share\\Velmo"},
        {"\\\\?\\C:\\Velmo\\\\VelSamp.vab", L"\\\\?\\C:\\Velmo\\\\VelSamp.vab"},
        {"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
        {"\\\\.\\C:\\Velmo", L"\\\\.\\C:\\Velmo"},
        {"C:\\Bildalben \xC4", L"\\\\?\\C:\\Bildalben \u00C4"},
        {"VelSamp.vab", L"\\\\?\\" + CurrentFolder() + L"\\VelSamp.vab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LongPath(c.Path), c.Long) << c.Path;
}

} // namespace
