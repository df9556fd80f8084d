// Which install folders name their place whatever the current folder and
// drive, under both systems' rules.
#include <gtest/gtest.h>

#include "FullPath.h"

namespace {

// Puts each path in a table to IsFullPath once under each rule set and compares the answers with
// the row's two columns. In these rows the Posix rules accept a path that begins with a slash or
// backslash, while the Windows rules also need a drive letter, colon and separator, or a share or
// device prefix with something behind it.
TEST(FullPath, EachFormUnderBothRules) {
    const struct Case {
        const char* Path;
        bool Windows;
        bool Posix;
    } cases[] = {
        {"C:\\Program Files\\Velmo", true, false},
        {"C:/Program Files/Velmo", true, false},
        {"z:\\", true, false},
        {"\\\\server\\share", true, true},
        {"\\\\server\\share\\Velmo", true, true},
        {"//server/share/Velmo", true, true},
        {"\\\\?\\C:\\Velmo", true, true},
        {"\\\\?\\UNC\\server\\share\\Velmo", true, true},
        {"\\\\.\\C:\\Velmo", true, true},
        {"\\tmp\\x\\w6", false, true},
        {"/tmp/x/w6", false, true},
        {"w6", false, false},
        {".\\w6", false, false},
        {"..\\x\\w6", false, false},
        {"C:Velmo", false, false},
        {"Z:w6", false, false},
        {"C:", false, false},
        {"1:\\Velmo", false, false},
        {"\\\\server", false, true},
        {"\\\\server\\", false, true},
        {"\\\\\\share", false, true},
        {"\\\\?\\", false, true},
        {"", false, false},
    };
    // The path is printed on failure because the loop reports one source line for every row.
    for (const Case& c : cases) {
        EXPECT_EQ(IsFullPath(c.Path, PathRules::Windows), c.Windows) << c.Path;
        EXPECT_EQ(IsFullPath(c.Path, PathRules::Posix), c.Posix) << c.Path;
    }
}

} // namespace
