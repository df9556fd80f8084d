// Albums larger than a stream's buffer, whose fields and records run across
// the buffer's ends, read and saved in every order and layout the store
// meets: records in page order, reversed, shuffled, or apart by more than a
// buffer; a few of them far longer than the rest.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "AlbumTesting.h"
#include "CaseName.h"
#include "RecordedMessages.h"

namespace {

constexpr int Pages = 40;

struct Layout {
    const char* Name;
    std::vector<int> PhysicalOrder;
    int Gap;
};

std::vector<int> ShuffledOrder() {
    std::vector<int> order;
    for (int i = 0; i < Pages; ++i)
        order.push_back(i * 7 % Pages);
    return order;
}

std::vector<int> ReversedOrder() {
    std::vector<int> order;
    for (int i = Pages - 1; i >= 0; --i)
        order.push_back(i);
    return order;
}

// Pages 5, 17 and 33 moved to the end and the last to the front, as a few
// pages rewritten elsewhere leave them.
std::vector<int> AFewMovedOrder() {
    std::vector<int> order{Pages - 1};
    for (int i = 0; i < Pages - 1; ++i)
        if (i != 4 && i != 16 && i != 32)
            order.push_back(i);
    order.insert(order.end(), {32, 4, 16});
    return order;
}

std::vector<Layout> Layouts() {
    return {{"InPageOrder", {}, 0},
            {"Reversed", ReversedOrder(), 0},
            {"Shuffled", ShuffledOrder(), 3},
            {"ApartByMoreThanABuffer", {}, 5000},
            {"AFewPagesMoved", AFewMovedOrder(), 0}};
}

class LargeAlbumLayout : public testing::TestWithParam<Layout> {};

// Every seventh page's records are several times as long as the others, longer
// than one read of a likely record brings.
FixtureAlbum LargeAlbum(const Layout& layout) {
    FixtureAlbum a;
    a.AlbumFolder = "C:\\Velmo\\VelSamp";
    for (int i = 1; i <= Pages; ++i) {
        a.Pages.push_back(SamplePage(i));
        if (i % 7 == 0)
            a.Pages.back().Slots[0].List.assign(200, "a long list's entry " + std::to_string(i));
    }
    a.PhysicalOrder = layout.PhysicalOrder;
    a.GapBeforeRecord = layout.Gap;
    return a;
}

std::string PageRead(TAlbumDef& album, int n) {
    return album.ReadPage(n) ? Describe(CurrentPageOf(album)) : "page " + std::to_string(n) + " not read";
}

TEST_P(LargeAlbumLayout, EveryPageReadsAsStoredInAnyOrder) {
    const Layout& layout = GetParam();
    const FixtureAlbum a = LargeAlbum(layout);
    OpenedAlbum opened(BuildAlbum(a).Bytes);
    ASSERT_TRUE(opened.Result);
    TAlbumDef& album = opened.Album;
    const std::vector<std::string> expected = DescribeAll(a.Pages);
    // In order, learning each next offset; then backwards and in steps of
    // seven, from the index learned.
    EXPECT_EQ(ReadAllPages(album), expected);
    for (int n = Pages; n >= 1; --n)
        EXPECT_EQ(PageRead(album, n), expected[static_cast<std::size_t>(n - 1)]) << n;
    for (int i = 0; i < Pages; ++i) {
        const int n = i * 7 % Pages + 1;
        EXPECT_EQ(PageRead(album, n), expected[static_cast<std::size_t>(n - 1)]) << n;
    }
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_P(LargeAlbumLayout, TheLastPageReadsRightAfterOpening) {
    const Layout& layout = GetParam();
    const FixtureAlbum a = LargeAlbum(layout);
    const BuiltAlbum built = BuildAlbum(a);
    OpenedAlbum opened(built.Bytes);
    ASSERT_TRUE(opened.Result);
    EXPECT_EQ(PageRead(opened.Album, Pages), Describe(a.Pages.back()));
    EXPECT_EQ(OffsetsOf(opened.Album), built.PageOffsets);
}

// The layout, and the page current when the save starts: none, the middle
// one or the last.
using SaveCase = std::tuple<Layout, int>;

class LargeAlbumSave : public testing::TestWithParam<SaveCase> {};

// The save that the fix-up run makes: the album section grows, so that every
// page moves, with no current page, the current page in the middle, or the
// current page last, changed in memory.
TEST_P(LargeAlbumSave, InPlaceWritesTheSavedFormInAnyLayout) {
    const auto& [layout, current] = GetParam();
    FixtureAlbum a = LargeAlbum(layout);
    OpenedAlbum opened(BuildAlbum(a).Bytes);
    ASSERT_TRUE(opened.Result);
    TAlbumDef& album = opened.Album;
    if (current != 0) {
        ASSERT_TRUE(album.ReadPage(current));
        album.SlotText[3][2] = "changed in memory";
        a.Pages[static_cast<std::size_t>(current - 1)].Slots[1].Texts[3] = "changed in memory";
    }
    album.AlbumFolder = a.AlbumFolder = "D:\\Program Files\\Quorix\\Velmo\\VelSamp";
    const BuiltAlbum saved = BuildAlbum(SavedForm(a));

    EXPECT_TRUE(album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_EQ(opened.Dir.Read(opened.Name), saved.Bytes);
    EXPECT_EQ(OffsetsOf(album), saved.PageOffsets);
    EXPECT_EQ(album.CurrentPage, current != 0 ? current : Pages);
    EXPECT_EQ(ReadAllPages(album), DescribeAll(SavedForm(a).Pages));
    EXPECT_TRUE(TakeMessages().empty());
}

std::string SaveCaseName(const testing::TestParamInfo<SaveCase>& info) {
    const auto& [layout, current] = info.param;
    return std::string(layout.Name) + "_CurrentPage" + std::to_string(current);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LargeAlbumSave,
                         testing::Combine(testing::ValuesIn(Layouts()), testing::Values(0, Pages / 2, Pages)),
                         SaveCaseName);

// However its records lie, an album saves to the very file that the same
// pages in order save to, and reads back page by page as that one does.
TEST_P(LargeAlbumLayout, ASaveOfAnyLayoutIsTheSaveOfThePagesInOrder) {
    const Layout& layout = GetParam();
    OpenedAlbum inOrder(BuildAlbum(LargeAlbum(Layouts()[0])).Bytes);
    ASSERT_TRUE(inOrder.Result);
    inOrder.Album.AlbumFolder = "D:\\elsewhere";
    ASSERT_TRUE(inOrder.Album.SaveAlbum(inOrder.Path, inOrder.Path));
    const std::string expected = inOrder.Dir.Read(inOrder.Name);
    OpenedAlbum opened(BuildAlbum(LargeAlbum(layout)).Bytes);
    ASSERT_TRUE(opened.Result);
    opened.Album.AlbumFolder = "D:\\elsewhere";
    ASSERT_TRUE(opened.Album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_EQ(opened.Dir.Read(opened.Name), expected);
    for (int n = 1; n <= Pages; ++n)
        EXPECT_EQ(PageRead(opened.Album, n), PageRead(inOrder.Album, n)) << n;
    EXPECT_TRUE(TakeMessages().empty());
}

// What the save leaves behind is what reading and writing every page leaves:
// the last page read in the fields, its next-page offset as the file read
// held it, and a list for every slot that some page read occupies.
struct CurrentPage {
    const char* Name;
    int Page;
};

class LargeAlbumSaveFrom : public testing::TestWithParam<CurrentPage> {};

TEST_P(LargeAlbumSaveFrom, LeavesTheFieldsOfTheLastPageRead) {
    const int current = GetParam().Page;
    FixtureAlbum a = LargeAlbum(Layouts()[1]);
    FixtureSlot onlyHere;
    onlyHere.Slot = 7;
    onlyHere.Texts[0] = "slot 7 of page 20";
    // Slot blocks lie in slot order: slot 7 comes before slot 8.
    a.Pages[19].Slots.insert(a.Pages[19].Slots.begin() + 3, onlyHere);
    const BuiltAlbum built = BuildAlbum(a);
    OpenedAlbum opened(built.Bytes);
    ASSERT_TRUE(opened.Result);
    TAlbumDef& album = opened.Album;
    if (current != 0) {
        ASSERT_TRUE(album.ReadPage(current));
    }
    album.AlbumFolder = "D:\\elsewhere";

    ASSERT_TRUE(album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_EQ(album.CurrentPage, Pages);
    EXPECT_EQ(Describe(CurrentPageOf(album)), Describe(a.Pages.back()));
    const std::int32_t lastRead = current == 0 ? Pages : Pages - 1;
    const std::int32_t next = current == 0 ? 0 : built.PageOffsets[static_cast<std::size_t>(lastRead)];
    EXPECT_EQ(album.NextPageOffset, next);
    ASSERT_NE(album.SlotList[7], nullptr);
    EXPECT_EQ(album.SlotList[7]->GetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(LargeAlbum, LargeAlbumSaveFrom,
                         testing::Values(CurrentPage{"no current page", 0}, CurrentPage{"the last page", Pages}),
                         CaseName());

// A chain that leads back to a page already found ends the walk, also when
// the records lie in reverse order, so that every offset comes out of order.
TEST_P(LargeAlbumLayout, AChainThatLoopsEndsTheWalkInAnyOrder) {
    const Layout& layout = GetParam();
    FixtureAlbum a = LargeAlbum(layout);
    const BuiltAlbum built = BuildAlbum(a);
    a.Pages[29].NextPageOffset = built.PageOffsets[9];
    OpenedAlbum opened(BuildAlbum(a).Bytes);
    ASSERT_TRUE(opened.Result);
    EXPECT_FALSE(opened.Album.CompletePageIndex());
    EXPECT_EQ(opened.Album.PageOffsets->Count(), 30);
    EXPECT_FALSE(opened.Album.ReadPage(31));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LargeAlbumLayout, testing::ValuesIn(Layouts()),
                         [](const testing::TestParamInfo<Layout>& param) { return param.param.Name; });

} // namespace
