#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Albumdef.h"
#include "Files.h"
#include "RecordedMessages.h"
#include "TempDir.h"

namespace {

std::string Int32Bytes(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
            static_cast<char>(bits >> 24)};
}

const std::string Long259(259, 'q');

TEST(CountedString, ReadsOrRefusesWithTheMessage) {
    struct {
        const char* Name;
        std::string Bytes;
        bool Ok;
        std::string Text;
        long PositionAfter;
    } cases[] = {
        {"empty", Int32Bytes(0), true, "", 4},
        {"plain", Int32Bytes(3) + "abc", true, "abc", 7},
        {"longest", Int32Bytes(259) + Long259, true, Long259, 263},
        {"zero byte cuts the text", Int32Bytes(5) + std::string("ab\0cd", 5), true, "ab", 9},
        {"too long, refused before its bytes", Int32Bytes(260) + std::string(260, 'q'), false, "", 4},
        {"negative", Int32Bytes(-1), false, "", 4},
        {"short length word", std::string("\x01\x00", 2), false, "", 2},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Nothing follows a short length word; anything else is followed by more.
        dir.Write("in", c.PositionAfter == 2 ? c.Bytes : c.Bytes + "tail");
        TAlbumDef album;
        album.AlbumFile = OpenFile(dir.Path("in"), "rb");
        ASSERT_NE(album.AlbumFile, nullptr);
        TakeMessages();
        AnsiString text = "previous";
        EXPECT_EQ(album.ReadCountedString(text), c.Ok) << c.Name;
        EXPECT_EQ(text, c.Text) << c.Name;
        EXPECT_EQ(TakeMessages(), c.Ok ? std::vector<std::string>{} : std::vector<std::string>{"String Read failure!"})
            << c.Name;
        EXPECT_EQ(album.AlbumFilePosition(), c.PositionAfter) << c.Name;
    }
}

TEST(CountedString, FileEndingInsideTheTextFailsAndLeavesItEmpty) {
    TempDir dir;
    dir.Write("in", Int32Bytes(10) + "short");
    TAlbumDef album;
    album.AlbumFile = OpenFile(dir.Path("in"), "rb");
    TakeMessages();
    AnsiString text = "previous";
    EXPECT_FALSE(album.ReadCountedString(text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"String Read failure!"});
}

// The store reads in blocks of 4,096 bytes at first: a string whose length
// word or text runs past the block is read on from the file.
TEST(CountedString, RunningPastTheReadersBlock) {
    const std::string filler = std::string(Int32Bytes(255)) + std::string(255, 'f');
    const std::string fifteen = [&] {
        std::string bytes;
        for (int i = 0; i < 15; ++i)
            bytes += filler;
        return bytes;
    }();
    const std::string last(250, 'x');
    struct {
        const char* Name;
        std::string Before;
        std::string Text;
        std::string Tail;
        bool Ok;
    } cases[] = {
        // 15 strings of 259 bytes end at 3885: the next text runs past 4096.
        {"text across the block's end", fifteen, last, "more", true},
        // 3885 + 209 = 4094: the length word runs past it.
        {"length word across the block's end", fifteen + Int32Bytes(205) + std::string(205, 'g'), last, "more", true},
        {"file ending inside a text across it", fifteen, last, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const std::string whole = c.Before + Int32Bytes(static_cast<std::int32_t>(c.Text.size())) + c.Text;
        dir.Write("in", c.Ok ? whole + c.Tail : whole.substr(0, whole.size() - 10));
        TAlbumDef album;
        album.AlbumFile = OpenFile(dir.Path("in"), "rb");
        ASSERT_NE(album.AlbumFile, nullptr);
        TakeMessages();
        AnsiString text;
        while (album.AlbumFilePosition() < static_cast<std::int64_t>(c.Before.size()))
            ASSERT_TRUE(album.ReadCountedString(text));
        EXPECT_EQ(album.ReadCountedString(text), c.Ok);
        EXPECT_EQ(text, c.Ok ? c.Text : "");
        EXPECT_EQ(TakeMessages(), c.Ok ? std::vector<std::string>{} : std::vector<std::string>{"String Read failure!"});
        EXPECT_EQ(album.AlbumFilePosition(), static_cast<std::int64_t>(c.Ok ? whole.size() : whole.size() - 10));
    }
}

TEST(CountedString, WritesLengthAndBytesAndRefusesWhatNoReaderAccepts) {
    struct {
        std::string Text;
        bool Ok;
        std::string Bytes;
    } cases[] = {
        {"", true, Int32Bytes(0)},
        {"abc", true, Int32Bytes(3) + "abc"},
        {Long259, true, Int32Bytes(259) + Long259},
        {std::string(260, 'q'), false, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        TAlbumDef album;
        std::FILE* out = OpenFile(dir.Path("out"), "w+b");
        TakeMessages();
        EXPECT_EQ(album.WriteCountedString(c.Text, out), c.Ok) << c.Text.size();
        std::fclose(out);
        EXPECT_EQ(dir.Read("out"), c.Bytes) << c.Text.size();
        EXPECT_EQ(TakeMessages(),
                  c.Ok ? std::vector<std::string>{} : std::vector<std::string>{"String Write failure!"});
    }
}

TEST(SlotMask, MaskTextToValue) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"110110000", 27}, {"111111111", 511}, {"000000000", 0}, {"", 0}, {"0000000011", 256}, {"2x1", 4},
    };
    TAlbumDef album;
    for (const auto& [mask, value] : cases)
        EXPECT_EQ(album.MaskToValue(mask), value) << mask;
}

TEST(SlotMask, ValueToMaskText) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {27, "110110000"},   {0, "000000000"},    {511, "111111111"}, {512, "000000000"},  {513, "100000000"},
        {1280, "000000001"}, {5000, "111111111"}, {-5, "000000000"},  {2046, "011111111"}, {2047, "111111111"},
    };
    TAlbumDef album;
    for (const auto& [value, mask] : cases)
        EXPECT_EQ(album.ValueToMask(value), mask) << value;
}

} // namespace
