// FileExists and DirectoryExists at every length of path, and OpenFile
// beyond the length that the system's ANSI calls take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Files.h"
#include "TempDir.h"
#include "Vcl.h"

namespace {

// A folder whose path is this long, made in parts of at most 100
// characters; the ANSI calls take 259 at most (260 under Wine).
std::string LongFolder(const TempDir& dir, std::size_t length) {
    std::string name;
    while (dir.Path(name).size() + 1 < length) {
        // One character is kept for the separator: at 250 of 300 the part is 49, and 250 + 1 + 49
        // gives 300. A path one short of the length ends the loop, since a separator alone would
        // add no name.
        const std::size_t part = std::min<std::size_t>(100, length - dir.Path(name).size() - 1);
        name += (name.empty() ? "" : "/") + std::string(part, 'x');
    }
    std::filesystem::create_directories(dir.Root / name);
    // Relative to dir.Root, so that callers can pass it to dir.Path and dir.Write.
    return name;
}

TEST(Existence, FilesAndFoldersAtAnyLength) {
    TempDir dir;
    dir.Write("album.vab", "an album");
    std::filesystem::create_directory(dir.Root / "Patterns");
    const std::string longFolder = LongFolder(dir, 300);
    std::filesystem::create_directory(dir.Root / longFolder / "VelSamp");
    dir.Write(longFolder + "/VelSamp.vab", "an album far down");
    // Both functions are asked about every path, so a file taken for a folder fails too. The rows
    // include a path that goes on below a file, a doubled separator, and 40 letters added without
    // a separator, which name a sibling that does not exist.
    const struct Case {
        AnsiString Path;
        bool File;
        bool Folder;
    } cases[] = {
        {dir.Path("album.vab"), true, false},
        {dir.Path("Patterns"), false, true},
        {dir.Path("missing.vab"), false, false},
        {dir.Path("album.vab") + "\\inside", false, false},
        {dir.Path(longFolder) + "\\VelSamp.vab", true, false},
        {dir.Path(longFolder) + "\\VelSamp", false, true},
        {dir.Path(longFolder) + "\\\\VelSamp", false, true},
        {dir.Path(longFolder) + "\\AniColor.vab", false, false},
        {dir.Path(longFolder) + std::string(40, 'y'), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileExists(c.Path), c.File) << c.Path.size() << " " << c.Path;
        EXPECT_EQ(DirectoryExists(c.Path), c.Folder) << c.Path.size() << " " << c.Path;
    }
}

TEST(Existence, OpenFileReadsAndWritesBeyondTheAnsiLimit) {
    TempDir dir;
    // The folder alone is already past 259 characters, whatever file name follows.
    const std::string folder = LongFolder(dir, 270);
    dir.Write(folder + "/VelSamp.vab", "12345");
    const AnsiString path = dir.Path(folder) + "\\VelSamp.vab";
    std::FILE* file = OpenFile(path, "r+b");
    ASSERT_NE(file, nullptr) << path.size();
    char bytes[5];
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), sizeof bytes);
    // C requires a repositioning between a read and a write on one stream; going back to the start
    // also makes "ab" replace "12", leaving "ab345".
    EXPECT_EQ(std::fseek(file, 0, SEEK_SET), 0);
    EXPECT_EQ(std::fwrite("ab", 1, 2, file), 2u);
    // Closing flushes the buffered write, which the read below depends on.
    std::fclose(file);
    EXPECT_EQ(dir.Read(folder + "/VelSamp.vab"), "ab345");
    std::FILE* created = OpenFile(dir.Path(folder) + "\\New.vab", "w+b");
    ASSERT_NE(created, nullptr);
    std::fclose(created);
    EXPECT_TRUE(FileExists(dir.Path(folder) + "\\New.vab"));
    // Unlike "w+b" above, "rb" creates nothing, so a missing file gives null.
    EXPECT_EQ(OpenFile(dir.Path(folder) + "\\Missing.vab", "rb"), nullptr);
}

} // namespace
