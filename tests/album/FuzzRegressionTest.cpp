// Every input that ever broke the album store, and the album fuzzer's seeds,
// run through the properties that the fuzzer checks.
#include <gtest/gtest.h>

#include <limits>

#include "AlbumProperties.h"
#include "AlbumTesting.h"
#include "FuzzInputs.h"
#include "RecordedMessages.h"
#include "TempDir.h"

namespace {

class AlbumInput : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(AlbumInput, KeepsEveryProperty) {
    TempDir dir;
    std::string broken;
    for (const std::string& failure : CheckAlbumProperties(ContentOf(GetParam()), dir.Root))
        broken += failure + "\n";
    EXPECT_EQ(broken, "");
    // Damaged input shows many messages; none of them is a finding.
    TakeMessages();
}

INSTANTIATE_TEST_SUITE_P(Fuzzed, AlbumInput, testing::ValuesIn(FuzzInputsOf("album")), FuzzInputName);

// Found by the fuzzer: page numbers were compared with PageCount + 1, which
// overflows here and refused every page.
TEST(FuzzFindings, APageCountAtTheInt32LimitStillReadsThePagesFound) {
    FixtureAlbum a;
    a.Pages = {SamplePage(1), SamplePage(2)};
    a.PageCount = std::numeric_limits<std::int32_t>::max();
    OpenedAlbum opened(BuildAlbum(a).Bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(opened.Result);
    EXPECT_TRUE(album.ReadPage(1));
    EXPECT_TRUE(album.ReadPage(2));
    EXPECT_EQ(Describe(CurrentPageOf(album)), Describe(a.Pages[1]));
    EXPECT_FALSE(album.ReadPage(3));
    EXPECT_FALSE(album.StorePage(album.PageCount));
    TakeMessages();
}

} // namespace
