// A page write killed at each of its writes to the album file (strace
// injects SIGKILL at the n-th write on that path): afterwards the album
// opens, every old page reads as before, and the album saves, since no
// header word or next-page offset names bytes that were never written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "AlbumTesting.h"
#include "RecordedMessages.h"

namespace {

// Runs page_writer under strace, killed at its n-th write to the album;
// whether it got to store the page.
bool StoredWhenKilledAt(const std::string& album, const char* mode, int n) {
    // LeakSanitizer, in the asan build, cannot run under a tracer.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -P '" + album +
                                "' -e trace=write -e inject=write:signal=KILL:when=" + std::to_string(n) + " " +
                                ALBUFIX_PAGE_WRITER + " '" + album + "' " + mode + " 2>/dev/null";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> run(popen(command.c_str(), "r"), pclose);
    std::string output;
    std::array<char, 256> chunk{};
    while (run && std::fgets(chunk.data(), chunk.size(), run.get()))
        output += chunk.data();
    return output == "stored\n";
}

TEST(KilledPageWrite, LeavesEveryOldPageReadable) {
    const struct {
        const char* Mode;
        std::vector<int> Order;
        std::int32_t Moved;
    } cases[] = {
        {"append", {}, 0},
        {"move", {2, 0, 1}, 3},
    };
    for (const auto& c : cases) {
        FixtureAlbum a;
        for (int i = 0; i < 3; ++i)
            a.Pages.push_back(SamplePage(i + 1));
        a.PhysicalOrder = c.Order;
        const BuiltAlbum built = BuildAlbum(a);
        const std::vector<std::string> pages = DescribeAll(a.Pages);
        TempDir dir;
        const std::string path = std::filesystem::absolute(dir.Root / "album.vab").string();
        bool stored = false;
        // Sizes of the file after kills that left the old bytes as they were.
        std::vector<std::size_t> grownTo;
        std::size_t finalSize = 0;
        for (int n = 1; !stored && n < 40; ++n) {
            dir.Write("album.vab", built.Bytes);
            stored = StoredWhenKilledAt(path, c.Mode, n);
            const std::string after = dir.Read("album.vab");
            TAlbumDef album;
            ASSERT_TRUE(album.OpenAlbum(path)) << c.Mode << " killed at write " << n;
            ASSERT_TRUE(album.PageCount == 3 || album.PageCount == 4) << c.Mode << " killed at write " << n;
            std::vector<std::string> read = ReadAllPages(album);
            // The page stored may be there in full or not at all.
            if (c.Moved != 0 && read.size() == 3 && read[2] != pages[2]) {
                ASSERT_TRUE(album.ReadPage(c.Moved));
                EXPECT_EQ(album.SlotList[0]->GetCount(), 3002) << "killed at write " << n;
                read[2] = pages[2];
            }
            if (album.PageCount == 4) {
                ASSERT_TRUE(album.ReadPage(4));
                EXPECT_EQ(album.SlotList[0]->GetCount(), 3002) << "killed at write " << n;
            }
            read.resize(std::min<std::size_t>(read.size(), 3));
            EXPECT_EQ(read, pages) << c.Mode << " killed at write " << n;
            EXPECT_TRUE(album.SaveAlbum(path, dir.Path("saved.vab"))) << c.Mode << " killed at write " << n;
            EXPECT_TRUE(TakeMessages().empty()) << c.Mode << " killed at write " << n;
            if (stored)
                finalSize = after.size();
            else if (after.substr(0, built.Bytes.size()) == built.Bytes)
                grownTo.push_back(after.size());
        }
        EXPECT_TRUE(stored) << c.Mode;
        EXPECT_TRUE(std::any_of(grownTo.begin(), grownTo.end(),
                                [&](std::size_t size) { return size > built.Bytes.size() && size < finalSize; }))
            << c.Mode << ": no kill fell inside the record's write";
    }
}

} // namespace
