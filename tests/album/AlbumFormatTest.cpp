// The format's element codecs on bytes in memory: each element decoded from
// as many bytes as are held, whole, cut off or refused, and encoded back.
#include <gtest/gtest.h>

#include <string>

#include "AlbumFormat.h"

namespace {

using namespace AlbumFormat;

std::string Int32Bytes(std::int32_t value) {
    std::uint8_t word[Int32Size];
    PutInt32(word, value);
    return std::string(reinterpret_cast<const char*>(word), sizeof word);
}

const std::uint8_t* BytesOf(const std::string& bytes) { return reinterpret_cast<const std::uint8_t*>(bytes.data()); }

TEST(CountedStringCodec, DecodesWhatTheBytesHold) {
    using Found = TCountedString::Found;
    const struct {
        const char* Name;
        std::string Bytes;
        Found What;
        std::int32_t Length;
        std::size_t Size;
    } cases[] = {
        {"empty", Int32Bytes(0), Found::Whole, 0, 4},
        {"text and more after it", Int32Bytes(3) + "abcdef", Found::Whole, 3, 7},
        {"longest", Int32Bytes(259) + std::string(259, 'q'), Found::Whole, 259, 263},
        {"zero byte kept in the bytes", Int32Bytes(3) + std::string("a\0b", 3), Found::Whole, 3, 7},
        {"no bytes", "", Found::CutOff, 0, 4},
        {"length word cut", Int32Bytes(3).substr(0, 3), Found::CutOff, 0, 4},
        {"text cut", Int32Bytes(5) + "abc", Found::CutOff, 5, 9},
        {"too long", Int32Bytes(260) + std::string(260, 'q'), Found::BadLength, 260, 4},
        {"negative", Int32Bytes(-1), Found::BadLength, -1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCountedString found = DecodeCountedString(BytesOf(c.Bytes), c.Bytes.size());
        EXPECT_EQ(found.What, c.What);
        EXPECT_EQ(found.Length, c.Length);
        EXPECT_EQ(found.Size, c.Size);
        if (found.Whole()) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.Text), static_cast<std::size_t>(found.Length)),
                      c.Bytes.substr(4, static_cast<std::size_t>(c.Length)));
        } else {
            EXPECT_EQ(found.Text, nullptr);
        }
    }
}

TEST(CountedStringCodec, EncodesWhatItDecodes) {
    for (const std::string& text : {std::string(), std::string("abc"), std::string(259, 'z')}) {
        std::uint8_t bytes[LargestCountedString];
        const std::uint8_t* end = EncodeCountedString(text.data(), text.size(), bytes);
        ASSERT_EQ(static_cast<std::size_t>(end - bytes), CountedStringSize(text.size()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes)),
                  Int32Bytes(static_cast<std::int32_t>(text.size())) + text);
    }
}

TEST(ListCountCodec, BelievesACountAsFarAsTheFileHoldsTheList) {
    using Found = TListCount::Found;
    const struct {
        const char* Name;
        std::string Bytes;
        std::int64_t FileLeft;
        Found What;
    } cases[] = {
        {"none", Int32Bytes(0), 4, Found::Believed},
        {"negative, as none", Int32Bytes(-7), 4, Found::Believed},
        {"as many length words as follow", Int32Bytes(3), 16, Found::Believed},
        {"one more than follow", Int32Bytes(4), 16, Found::BeyondFile},
        {"the most a list holds", Int32Bytes(1 << 20), 4 + 4 * (std::int64_t{1} << 20), Found::Believed},
        {"above it", Int32Bytes((1 << 20) + 1), 4 + 8 * (std::int64_t{1} << 20), Found::AboveListLength},
        {"cut", Int32Bytes(1).substr(0, 2), 2, Found::CutOff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TListCount found = DecodeListCount(BytesOf(c.Bytes), c.Bytes.size(), c.FileLeft);
        EXPECT_EQ(found.What, c.What);
        if (found.What != Found::CutOff) {
            EXPECT_EQ(found.Count, GetInt32(BytesOf(c.Bytes)));
        }
    }
}

TEST(IndexHeaderCodec, BothVersionsWordByWord) {
    TIndexHeader written;
    written.PageCount = 3;
    written.FirstPageOffset = 87;
    written.LastPageOffset = 1234;
    std::uint8_t bytes[IndexHeaderSize(true)];
    ASSERT_EQ(EncodeIndexHeader(written, true, bytes), bytes + 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 12), Int32Bytes(3) + Int32Bytes(87) + Int32Bytes(1234));
    for (std::size_t held = 0; held <= sizeof bytes; ++held) {
        SCOPED_TRACE(held);
        TIndexHeader read;
        const int words = DecodeIndexHeader(bytes, held, true, read);
        EXPECT_EQ(words, static_cast<int>(held / 4));
        EXPECT_EQ(read.PageCount, words > 0 ? 3 : 0);
        EXPECT_EQ(read.FirstPageOffset, words > 1 ? 87 : 0);
        EXPECT_EQ(read.LastPageOffset, words > 2 ? 1234 : 0);
    }
    EXPECT_EQ(FirstPageWord, 4);
    EXPECT_EQ(LastPageWord, 8);

    std::string version1 = Int32Bytes(150);
    for (std::int32_t j = 0; j < Version1TableEntries; ++j)
        version1 += Int32Bytes(1000 + j);
    ASSERT_EQ(version1.size(), static_cast<std::size_t>(IndexHeaderSize(false)));
    TIndexHeader read;
    ASSERT_EQ(DecodeIndexHeader(BytesOf(version1), version1.size() + 7, false, read), 101);
    EXPECT_EQ(read.PageCount, 150);
    EXPECT_EQ(read.Table[0], 1000);
    EXPECT_EQ(read.Table[99], 1099);
    EXPECT_EQ(read.FirstPageOffset, 0);
    TIndexHeader cut;
    EXPECT_EQ(DecodeIndexHeader(BytesOf(version1), 4 + 4 * 50 + 3, false, cut), 51);
    EXPECT_EQ(cut.Table[49], 1049);
    EXPECT_EQ(cut.Table[50], 0);
    EXPECT_EQ(IndexWordOffset(FirstTableIndex + 50), 204);
}

TEST(SignatureCodec, TellsTheVersionOfAWholeField) {
    const std::string v2("VelmoVer02.00\0", 14), v1("VelmoVer01.00\0", 14);
    std::uint8_t written[SignatureLength];
    EncodeSignature(Version2Signature, written);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written), sizeof written), v2);
    const struct {
        std::string Bytes;
        std::int32_t Version;
    } cases[] = {
        {v2, 200},
        {v1, 100},
        {v2 + "more", 200},
        {v2.substr(0, 13), 0},
        {"VelmoVer02.00X", 0},
        {"VelmoVer03.00" + std::string(1, '\0'), 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeSignature(BytesOf(c.Bytes), c.Bytes.size(), Version2Signature, Version2), c.Version) << c.Bytes;
}

} // namespace
