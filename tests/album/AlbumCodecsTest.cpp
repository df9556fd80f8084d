/*
 * Checks the two small codecs of the album store: counted strings, which are a four-byte length
 * followed by that many bytes, and slot masks, which turn nine characters into a number and back.
 * The string tests write a file, read it through AlbumFile and compare the result, the text, the
 * recorded messages and the file position; the write test compares the bytes that reach the disk.
 * Messages are taken once before the call under test, so that the later comparison sees only what
 * that call reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Albumdef.h"
#include "CaseName.h"
#include "Files.h"
#include "RecordedMessages.h"
#include "TempDir.h"

namespace {

// Low byte first: 259 becomes 03 01 00 00, and -1 becomes four FF bytes. The cast to unsigned
// keeps the shifts free of sign extension.
std::string Int32Bytes(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
            static_cast<char>(bits >> 24)};
}

// The longest text that both reader and writer accept; the rows with 260 characters test the first
// length refused.
const std::string Long259(259, 'q');

struct CountedStringRead {
    const char* Name;
    std::string Bytes;
    bool Ok;
    std::string Text;
    // Counts the length word: 3 characters end at 7, while a refused length leaves 4 because its
    // text is not read. The value 2 also tells the test body to write no tail.
    long PositionAfter;
};

class CountedStringReads : public testing::TestWithParam<CountedStringRead> {};

TEST_P(CountedStringReads, ReadsOrRefusesWithTheMessage) {
    const CountedStringRead& c = GetParam();
    TempDir dir;
    // Nothing follows a short length word; anything else is followed by more.
    dir.Write("in", c.PositionAfter == 2 ? c.Bytes : c.Bytes + "tail");
    TAlbumDef album;
    album.AlbumFile = OpenFile(dir.Path("in"), "rb");
    ASSERT_NE(album.AlbumFile, nullptr);
    TakeMessages();
    // A text that is not empty beforehand shows that a refused read clears it instead of leaving
    // the old value.
    AnsiString text = "previous";
    EXPECT_EQ(album.ReadCountedString(text), c.Ok);
    EXPECT_EQ(text, c.Text);
    EXPECT_EQ(TakeMessages(), c.Ok ? std::vector<std::string>{} : std::vector<std::string>{"String Read failure!"});
    EXPECT_EQ(album.AlbumFilePosition(), c.PositionAfter);
}

// The zero byte row still consumes all five bytes, so its position is 4 + 5 = 9 although the text
// stops at "ab". Its literal needs the explicit size, or std::string would stop at the zero as
// well.
INSTANTIATE_TEST_SUITE_P(CountedString, CountedStringReads,
                         testing::Values(CountedStringRead{"empty", Int32Bytes(0), true, "", 4},
                                         CountedStringRead{"plain", Int32Bytes(3) + "abc", true, "abc", 7},
                                         CountedStringRead{"longest", Int32Bytes(259) + Long259, true, Long259, 263},
                                         CountedStringRead{"zero byte cuts the text",
                                                           Int32Bytes(5) + std::string("ab\0cd", 5), true, "ab", 9},
                                         CountedStringRead{"too long, refused before its bytes",
                                                           Int32Bytes(260) + std::string(260, 'q'), false, "", 4},
                                         CountedStringRead{"negative", Int32Bytes(-1), false, "", 4},
                                         CountedStringRead{"short length word", std::string("\x01\x00", 2), false, "",
                                                           2}),
                         CaseName());

// The length word, 10, is within the limit, so the failure comes from the text itself, of which
// only 5 bytes exist.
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
struct AcrossTheBlock {
    const char* Name;
    // Must be made of whole counted strings, since the test reads them one by one until the
    // position reaches the size of this field.
    std::string Before;
    std::string Text;
    std::string Tail;
    bool Ok;
};

class CountedStringAcrossTheBlock : public testing::TestWithParam<AcrossTheBlock> {};

TEST_P(CountedStringAcrossTheBlock, ReadsOnFromTheFile) {
    const AcrossTheBlock& c = GetParam();
    TempDir dir;
    const std::string whole = c.Before + Int32Bytes(static_cast<std::int32_t>(c.Text.size())) + c.Text;
    // The failing case loses the last 10 bytes of its 250-character text. The file then ends at
    // 3885 + 4 + 240 = 4129, still past the first block, so the shortage shows only when reading
    // on.
    dir.Write("in", c.Ok ? whole + c.Tail : whole.substr(0, whole.size() - 10));
    TAlbumDef album;
    album.AlbumFile = OpenFile(dir.Path("in"), "rb");
    ASSERT_NE(album.AlbumFile, nullptr);
    TakeMessages();
    AnsiString text;
    // The assertion also ends the loop: a failed read might not move the position, and the loop
    // would then never finish.
    while (album.AlbumFilePosition() < static_cast<std::int64_t>(c.Before.size()))
        ASSERT_TRUE(album.ReadCountedString(text));
    EXPECT_EQ(album.ReadCountedString(text), c.Ok);
    EXPECT_EQ(text, c.Ok ? c.Text : "");
    EXPECT_EQ(TakeMessages(), c.Ok ? std::vector<std::string>{} : std::vector<std::string>{"String Read failure!"});
    // The position counts what was consumed, not what was read ahead: with the first case it is
    // 3885 + 4 + 250 = 4139, though the tail makes the file 4 bytes longer. A failed read has
    // consumed everything up to the file's end.
    EXPECT_EQ(album.AlbumFilePosition(), static_cast<std::int64_t>(c.Ok ? whole.size() : whole.size() - 10));
}

std::vector<AcrossTheBlock> AcrossTheBlockCases() {
    const std::string filler = std::string(Int32Bytes(255)) + std::string(255, 'f');
    std::string fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen += filler;
    const std::string last(250, 'x');
    return {
        // 15 strings of 259 bytes end at 3885: the next text runs past 4096.
        {"text across the block's end", fifteen, last, "more", true},
        // 3885 + 209 = 4094: the length word runs past it.
        {"length word across the block's end", fifteen + Int32Bytes(205) + std::string(205, 'g'), last, "more", true},
        {"file ending inside a text across it", fifteen, last, "", false},
    };
}

INSTANTIATE_TEST_SUITE_P(CountedString, CountedStringAcrossTheBlock, testing::ValuesIn(AcrossTheBlockCases()),
                         CaseName());

struct CountedStringWrite {
    const char* Name;
    std::string Text;
    bool Ok;
    std::string Bytes;
};

class CountedStringWrites : public testing::TestWithParam<CountedStringWrite> {};

// A refused text must leave the file empty, without even its length word, because a length with no
// text after it would put every later read out of step.
TEST_P(CountedStringWrites, WritesLengthAndBytesAndRefusesWhatNoReaderAccepts) {
    const CountedStringWrite& c = GetParam();
    TempDir dir;
    TAlbumDef album;
    std::FILE* out = OpenFile(dir.Path("out"), "w+b");
    TakeMessages();
    EXPECT_EQ(album.WriteCountedString(c.Text, out), c.Ok);
    // The bytes may still sit in the stream's buffer, so the stream is closed before the file is
    // read back.
    std::fclose(out);
    EXPECT_EQ(dir.Read("out"), c.Bytes);
    EXPECT_EQ(TakeMessages(), c.Ok ? std::vector<std::string>{} : std::vector<std::string>{"String Write failure!"});
}

INSTANTIATE_TEST_SUITE_P(CountedString, CountedStringWrites,
                         testing::Values(CountedStringWrite{"empty", "", true, Int32Bytes(0)},
                                         CountedStringWrite{"plain", "abc", true, Int32Bytes(3) + "abc"},
                                         CountedStringWrite{"longest", Long259, true, Int32Bytes(259) + Long259},
                                         CountedStringWrite{"too long", std::string(260, 'q'), false, ""}),
                         CaseName());

// Serves both directions: one suite feeds Mask and expects Value, the other feeds Value and
// expects Mask.
struct MaskText {
    const char* Name;
    const char* Mask;
    std::int32_t Value;
};

class MaskTextToValue : public testing::TestWithParam<MaskText> {};

TEST_P(MaskTextToValue, GivesTheSlotsBits) { EXPECT_EQ(TAlbumDef().MaskToValue(GetParam().Mask), GetParam().Value); }

// The first character is the lowest bit: "110110000" gives 1 + 2 + 8 + 16 = 27. Only '1' sets a
// bit, so "2x1" gives 4, and characters after the ninth are ignored, so "0000000011" gives 256
// alone.
INSTANTIATE_TEST_SUITE_P(SlotMask, MaskTextToValue,
                         testing::Values(MaskText{"slots 1 2 4 5", "110110000", 27},
                                         MaskText{"every slot", "111111111", 511}, MaskText{"no slot", "000000000", 0},
                                         MaskText{"empty text", "", 0}, MaskText{"tenth character", "0000000011", 256},
                                         MaskText{"other characters", "2x1", 4}),
                         CaseName());

class ValueToMaskText : public testing::TestWithParam<MaskText> {};

TEST_P(ValueToMaskText, GivesTheNineSlotsText) {
    EXPECT_EQ(TAlbumDef().ValueToMask(GetParam().Value), GetParam().Mask);
}

// Up to 2047 the rows follow the low nine bits: 513 is 512 + 1 and gives the first slot, 1280 is
// 1024 + 256 and gives the ninth. Beyond that they do not: the low nine bits of 5000 are 392, yet
// every slot is expected, and -5 gives none. Replacing the conversion with a plain bit test would
// break these two rows.
INSTANTIATE_TEST_SUITE_P(SlotMask, ValueToMaskText,
                         testing::Values(MaskText{"slots 1 2 4 5", "110110000", 27},
                                         MaskText{"no slot", "000000000", 0}, MaskText{"every slot", "111111111", 511},
                                         MaskText{"512", "000000000", 512}, MaskText{"513", "100000000", 513},
                                         MaskText{"1280", "000000001", 1280}, MaskText{"5000", "111111111", 5000},
                                         MaskText{"negative", "000000000", -5}, MaskText{"2046", "011111111", 2046},
                                         MaskText{"2047", "111111111", 2047}),
                         CaseName());

} // namespace
