// The format's element codecs on bytes in memory: each element decoded from
// as many bytes as are held, whole, cut off or refused, and encoded back.
#include <gtest/gtest.h>

#include <string>

#include "AlbumFormat.h"
#include "CaseName.h"

namespace {

using namespace AlbumFormat;

std::string Int32Bytes(std::int32_t value) {
    std::uint8_t word[Int32Size];
    PutInt32(word, value);
    return std::string(reinterpret_cast<const char*>(word), sizeof word);
}

const std::uint8_t* BytesOf(const std::string& bytes) { return reinterpret_cast<const std::uint8_t*>(bytes.data()); }

struct CountedStringBytes {
    const char* Name;
    std::string Bytes;
    TCountedString::Found What;
    std::int32_t Length;
    std::size_t Size;
};

class CountedStringDecode : public testing::TestWithParam<CountedStringBytes> {};

TEST_P(CountedStringDecode, DecodesWhatTheBytesHold) {
    const CountedStringBytes& c = GetParam();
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

using StringFound = TCountedString::Found;
INSTANTIATE_TEST_SUITE_P(
    CountedStringCodec, CountedStringDecode,
    testing::Values(
        CountedStringBytes{"empty", Int32Bytes(0), StringFound::Whole, 0, 4},
        CountedStringBytes{"text and more after it", Int32Bytes(3) + "abcdef", StringFound::Whole, 3, 7},
        CountedStringBytes{"longest", Int32Bytes(259) + std::string(259, 'q'), StringFound::Whole, 259, 263},
        CountedStringBytes{"zero byte kept in the bytes", Int32Bytes(3) + std::string("a\0b", 3), StringFound::Whole, 3,
                           7},
        CountedStringBytes{"no bytes", "", StringFound::CutOff, 0, 4},
        CountedStringBytes{"length word cut", Int32Bytes(3).substr(0, 3), StringFound::CutOff, 0, 4},
        CountedStringBytes{"text cut", Int32Bytes(5) + "abc", StringFound::CutOff, 5, 9},
        CountedStringBytes{"too long", Int32Bytes(260) + std::string(260, 'q'), StringFound::BadLength, 260, 4},
        CountedStringBytes{"negative", Int32Bytes(-1), StringFound::BadLength, -1, 4}),
    CaseName());

struct PlainText {
    const char* Name;
    std::string Text;
};

class CountedStringEncode : public testing::TestWithParam<PlainText> {};

TEST_P(CountedStringEncode, EncodesWhatItDecodes) {
    const std::string& text = GetParam().Text;
    std::uint8_t bytes[LargestCountedString];
    const std::uint8_t* end = EncodeCountedString(text.data(), text.size(), bytes);
    ASSERT_EQ(static_cast<std::size_t>(end - bytes), CountedStringSize(text.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes)),
              Int32Bytes(static_cast<std::int32_t>(text.size())) + text);
}

INSTANTIATE_TEST_SUITE_P(CountedStringCodec, CountedStringEncode,
                         testing::Values(PlainText{"empty", std::string()}, PlainText{"plain", "abc"},
                                         PlainText{"longest", std::string(259, 'z')}),
                         CaseName());

struct ListCountBytes {
    const char* Name;
    std::string Bytes;
    std::int64_t FileLeft;
    TListCount::Found What;
};

class ListCountDecode : public testing::TestWithParam<ListCountBytes> {};

TEST_P(ListCountDecode, BelievesACountAsFarAsTheFileHoldsTheList) {
    const ListCountBytes& c = GetParam();
    const TListCount found = DecodeListCount(BytesOf(c.Bytes), c.Bytes.size(), c.FileLeft);
    EXPECT_EQ(found.What, c.What);
    if (found.What != TListCount::Found::CutOff) {
        EXPECT_EQ(found.Count, GetInt32(BytesOf(c.Bytes)));
    }
}

using CountFound = TListCount::Found;
INSTANTIATE_TEST_SUITE_P(
    ListCountCodec, ListCountDecode,
    testing::Values(ListCountBytes{"none", Int32Bytes(0), 4, CountFound::Believed},
                    ListCountBytes{"negative, as none", Int32Bytes(-7), 4, CountFound::Believed},
                    ListCountBytes{"as many length words as follow", Int32Bytes(3), 16, CountFound::Believed},
                    ListCountBytes{"one more than follow", Int32Bytes(4), 16, CountFound::BeyondFile},
                    ListCountBytes{"the most a list holds", Int32Bytes(1 << 20), 4 + 4 * (std::int64_t{1} << 20),
                                   CountFound::Believed},
                    ListCountBytes{"above it", Int32Bytes((1 << 20) + 1), 4 + 8 * (std::int64_t{1} << 20),
                                   CountFound::AboveListLength},
                    ListCountBytes{"cut", Int32Bytes(1).substr(0, 2), 2, CountFound::CutOff}),
    CaseName());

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

const std::string Version2Field("VelmoVer02.00\0", 14), Version1Field("VelmoVer01.00\0", 14);

TEST(SignatureCodec, EncodesTheVersion2Field) {
    std::uint8_t written[SignatureLength];
    EncodeSignature(Version2Signature, written);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written), sizeof written), Version2Field);
}

struct SignatureBytes {
    const char* Name;
    std::string Bytes;
    std::int32_t Version;
};

class SignatureDecode : public testing::TestWithParam<SignatureBytes> {};

TEST_P(SignatureDecode, TellsTheVersionOfAWholeField) {
    const SignatureBytes& c = GetParam();
    EXPECT_EQ(DecodeSignature(BytesOf(c.Bytes), c.Bytes.size(), Version2Signature, Version2), c.Version);
}

INSTANTIATE_TEST_SUITE_P(SignatureCodec, SignatureDecode,
                         testing::Values(SignatureBytes{"version 2", Version2Field, 200},
                                         SignatureBytes{"version 1", Version1Field, 100},
                                         SignatureBytes{"more after it", Version2Field + "more", 200},
                                         SignatureBytes{"cut", Version2Field.substr(0, 13), 0},
                                         SignatureBytes{"no zero byte", "VelmoVer02.00X", 0},
                                         SignatureBytes{"version 3", "VelmoVer03.00" + std::string(1, '\0'), 0},
                                         SignatureBytes{"empty", "", 0}),
                         CaseName());

} // namespace
