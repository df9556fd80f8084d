/*
 * Builds small albums in memory, opens them through OpenedAlbum and checks how ReadPage, WritePage
 * and StorePage find, append, rewrite and move page records. BuildAlbum turns a fixture into bytes
 * and known page offsets, and the album's answers are compared with these: pages as Describe text,
 * the file byte for byte or as the chain that ChainOf follows. Order matters, since the album
 * keeps state: ReadPage loads the current page, the test changes its slots, and the store that
 * follows writes them. Version 2 files link their records by a next offset, while version 1 files
 * list them in a table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AlbumFormat.h"
#include "AlbumTesting.h"
#include "CaseName.h"
#include "RecordedMessages.h"

namespace {

// Pages are numbered from 1, so index i holds SamplePage(i + 1). The tests below rely on those
// pages filling slots 0, 2, 4 and 8.
FixtureAlbum PagesAlbum(int pages) {
    FixtureAlbum a;
    for (int i = 0; i < pages; ++i)
        a.Pages.push_back(SamplePage(i + 1));
    return a;
}

std::int32_t WordAt(const std::string& bytes, std::int32_t offset) {
    return AlbumFormat::GetInt32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset);
}

// The chain as the file holds it: the header's three words, then the offset
// of every record reached from the first.
struct Chain {
    std::int32_t PageCount, First, Last;
    std::vector<std::int32_t> Offsets;
};

Chain ChainOf(const std::string& bytes, std::int32_t indexOffset) {
    // The index header holds the page count at +0, the first page's offset at +4 and the last
    // page's at +8.
    Chain chain{WordAt(bytes, indexOffset), WordAt(bytes, indexOffset + 4), WordAt(bytes, indexOffset + 8), {}};
    // A record begins with the offset of the next one, and 0 ends the chain. The cap of 1000
    // entries ends the walk when a faulty write has made the chain loop.
    for (std::int32_t at = chain.First; at != 0 && chain.Offsets.size() < 1000; at = WordAt(bytes, at))
        chain.Offsets.push_back(at);
    return chain;
}

TEST(ReadPage, ReadsEachPageAndLearnsTheNextOffsetWithoutAWalk) {
    FixtureAlbum a = PagesAlbum(4);
    // File order differs from page order, so a reader that took the next record in the file for
    // the next page would fail here.
    a.PhysicalOrder = {2, 0, 3, 1};
    const BuiltAlbum built = BuildAlbum(a);
    OpenedAlbum opened(built.Bytes);
    TAlbumDef& album = opened.Album;
    for (std::int32_t n = 1; n <= 4; ++n) {
        ASSERT_TRUE(album.ReadPage(n)) << n;
        EXPECT_EQ(album.CurrentPage, n);
        EXPECT_EQ(Describe(CurrentPageOf(album)), Describe(a.Pages[static_cast<std::size_t>(n - 1)]));
        // Opening teaches page 1's offset and each read one more, until the last page has no
        // successor: after page 1 two offsets are known, after page 3 four, and after page 4 still
        // four.
        const std::size_t known = static_cast<std::size_t>(std::min(n + 1, 4));
        EXPECT_EQ(OffsetsOf(album), std::vector<std::int32_t>(built.PageOffsets.begin(),
                                                              built.PageOffsets.begin() + static_cast<long>(known)));
    }
    EXPECT_EQ(album.NextPageOffset, 0);
}

TEST(ReadPage, AFarPageWalksTheWholeChain) {
    const BuiltAlbum built = BuildAlbum(PagesAlbum(10));
    OpenedAlbum opened(built.Bytes);
    ASSERT_TRUE(opened.Album.ReadPage(5));
    // Page 5 cannot be reached from the one offset known after opening, so the walk starts, and it
    // goes on to the end: all ten offsets are known, not just the first six.
    EXPECT_EQ(OffsetsOf(opened.Album), built.PageOffsets);
    EXPECT_EQ(opened.Album.NextPageOffset, built.PageOffsets[5]);
}

struct MaskValueCase {
    const char* Name;
    // Bits 0 to 8 mark the occupied slots and the part above gives the style: 27 is 1 + 2 + 8 +
    // 16, hence slots 0, 1, 3 and 4, and 1051 is 1024 + 27, the same slots with style R.
    std::int32_t Mask;
    char Style;
    const char* SlotMask;
};

class MaskValueOfAPage : public testing::TestWithParam<MaskValueCase> {};

TEST_P(MaskValueOfAPage, DecodesStyleAndSlots) {
    const MaskValueCase& c = GetParam();
    FixtureAlbum a;
    FixturePage page;
    page.MaskValue = c.Mask;
    for (int s = 0; s < AlbumFormat::SlotCount; ++s)
        if (c.SlotMask[s] == '1') {
            // The record must hold exactly the slots that the mask names. Filling the first and
            // the last text shows a reader that loses its place among the six.
            FixtureSlot slot;
            slot.Slot = s;
            slot.Texts = {"t" + std::to_string(s), "", "", "", "", "six"};
            page.Slots.push_back(slot);
        }
    a.Pages = {page};
    OpenedAlbum opened(BuildAlbum(a).Bytes);
    ASSERT_TRUE(opened.Album.ReadPage(1));
    EXPECT_EQ(opened.Album.PageStyle, c.Style);
    EXPECT_EQ(opened.Album.SlotMask, c.SlotMask);
    // Set after the bytes are built, so the file's style comes from the mask value alone and the
    // expected page only now gets the decoded letter.
    page.Style = static_cast<std::uint8_t>(c.Style);
    EXPECT_EQ(Describe(CurrentPageOf(opened.Album)), Describe(page));
}

// With 1024 and 512 both present the style is R: 1563 is 1024 + 512 + 27. Without either it is M,
// as for 100, which is 64 + 32 + 4 and so slots 2, 5 and 6. A negative value counts as no slots
// and style M, although the two's complement form of -5 has many low bits set.
INSTANTIATE_TEST_SUITE_P(
    ReadPage, MaskValueOfAPage,
    testing::Values(MaskValueCase{"27", 27, 'M', "110110000"}, MaskValueCase{"1051", 1051, 'R', "110110000"},
                    MaskValueCase{"539", 539, 'G', "110110000"}, MaskValueCase{"1563", 1563, 'R', "110110000"},
                    MaskValueCase{"513", 513, 'G', "100000000"}, MaskValueCase{"1024", 1024, 'R', "000000000"},
                    MaskValueCase{"1537", 1537, 'R', "100000000"}, MaskValueCase{"100", 100, 'M', "001001100"},
                    MaskValueCase{"negative", -5, 'M', "000000000"}),
    CaseName());

TEST(ReadPage, Version1PagesTakeTheFixedMaskAndTheOffsetTable) {
    const FixtureAlbum a = FullAlbum(1, 3);
    const BuiltAlbum built = BuildAlbum(a);
    OpenedAlbum opened(built.Bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(album.ReadPage(2));
    EXPECT_EQ(album.SlotMask, "110110000");
    EXPECT_EQ(album.PageStyle, 'M');
    EXPECT_EQ(album.NextPageOffset, built.PageOffsets[2]);
    FixturePage expected = a.Pages[1];
    expected.Style = 'M';
    EXPECT_EQ(Describe(CurrentPageOf(album)), Describe(expected));
    ASSERT_TRUE(album.ReadPage(3));
    EXPECT_EQ(album.NextPageOffset, 0);
}

TEST(ReadPage, ResetsSlotsKeepingTheirListsAndDroppingPictures) {
    FixtureAlbum a = PagesAlbum(2);
    // Page 2 keeps just its first slot, so slot 2 is filled on page 1 and empty on page 2.
    a.Pages[1].Slots.resize(1);
    a.Pages[1].Slots[0].List.clear();
    OpenedAlbum opened(BuildAlbum(a).Bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(album.ReadPage(1));
    TStringList* slot2List = album.SlotList[2];
    ASSERT_NE(slot2List, nullptr);
    // The album takes over the bitmap: the test does not delete it, and the next ReadPage clears
    // the pointer.
    album.SlotImage[2] = new TBitmap;
    ASSERT_TRUE(album.ReadPage(2));
    EXPECT_EQ(album.SlotList[2], slot2List);
    EXPECT_EQ(slot2List->GetCount(), 0);
    EXPECT_EQ(album.SlotImage[2], nullptr);
    EXPECT_EQ(album.SlotText[0][2], "");
    EXPECT_EQ(album.SlotListCount[2], 0);
    // An occupied slot whose list is empty gets a list all the same.
    ASSERT_NE(album.SlotList[0], nullptr);
    EXPECT_EQ(album.SlotList[0]->GetCount(), 0);
}

TEST(ReadPage, RefusesPagesOutOfRangeAndKeepsTheCurrentPage) {
    OpenedAlbum opened(BuildAlbum(PagesAlbum(3)).Bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(album.ReadPage(2));
    const std::string page2 = Describe(CurrentPageOf(album));
    // Page 4 is missing from the list because PageCount + 1 is a valid number and would append a
    // page.
    for (std::int32_t n : {0, -1, 5})
        EXPECT_FALSE(album.ReadPage(n)) << n;
    EXPECT_EQ(album.CurrentPage, 2);
    EXPECT_EQ(Describe(CurrentPageOf(album)), page2);
    TAlbumDef closed;
    EXPECT_FALSE(closed.ReadPage(1));
}

TEST(ReadPage, ANewPageIsAppendedAtTheEndOfAVersion2File) {
    FixtureAlbum a = PagesAlbum(3);
    a.PhysicalOrder = {1, 2, 0};
    const BuiltAlbum built = BuildAlbum(a);
    OpenedAlbum opened(built.Bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(album.ReadPage(4));
    EXPECT_EQ(album.PageCount, 4);
    EXPECT_EQ(album.CurrentPage, 4);
    const std::string after = opened.Dir.Read(opened.Name);
    const auto end = static_cast<std::int32_t>(built.Bytes.size());
    ASSERT_EQ(after.size(), built.Bytes.size() + 8);
    // Only the count, the last page offset, page 3's next word and the new record changed.
    std::string expected = built.Bytes;
    // The empty page's record is eight zero bytes. Its first four are the next word, so the new
    // page ends the chain.
    std::string record(8, '\0');
    for (auto [at, value] :
         {std::pair{built.IndexOffset, 4}, {built.IndexOffset + 8, end}, {built.PageOffsets[2], end}})
        AlbumFormat::PutInt32(reinterpret_cast<std::uint8_t*>(&expected[static_cast<std::size_t>(at)]), value);
    EXPECT_EQ(after, expected + record);
    const Chain chain = ChainOf(after, built.IndexOffset);
    EXPECT_EQ(chain.PageCount, 4);
    EXPECT_EQ(chain.Last, end);
    std::vector<std::int32_t> offsets = built.PageOffsets;
    offsets.push_back(end);
    EXPECT_EQ(chain.Offsets, offsets);
    EXPECT_EQ(OffsetsOf(album), offsets);
}

// WritePage into the open album at its end, as an editor that grows a page
// does: the page, lists and all, reads back at once, before and after
// another page is read, and so does every other page.
TEST(WritePage, APageWrittenAtTheEndOfTheOpenAlbumReadsBackAtOnce) {
    // Of three pages, 2 is a middle page, 3 the last and 4 a new one, so the write has to relink
    // the chain in three different ways.
    for (const std::int32_t n : {2, 3, 4}) {
        OpenedAlbum opened(BuildAlbum(PagesAlbum(3)).Bytes);
        TAlbumDef& album = opened.Album;
        ASSERT_TRUE(album.ReadPage(1));
        album.SlotText[0][2] = std::string(200, 'g');
        album.SlotList[2]->Add("a string more");
        const std::string written = Describe(CurrentPageOf(album));
        // WritePage writes at the stream's position, so the seek must come first; without it the
        // record could land on existing ones.
        ASSERT_EQ(std::fseek(album.AlbumFile, 0, SEEK_END), 0);
        ASSERT_TRUE(album.WritePage(n, album.AlbumFile)) << n;
        ASSERT_TRUE(album.ReadPage(n)) << n;
        EXPECT_EQ(Describe(CurrentPageOf(album)), written) << n;
        ASSERT_TRUE(album.ReadPage(1));
        ASSERT_TRUE(album.ReadPage(n)) << n;
        EXPECT_EQ(Describe(CurrentPageOf(album)), written) << n;
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{}) << n;
        TAlbumDef reread;
        ASSERT_TRUE(reread.OpenAlbum(opened.Path));
        EXPECT_EQ(ReadAllPages(reread), ReadAllPages(album)) << n;
    }
}

TEST(StorePage, TheLastPageIsRewrittenInPlaceAndAShorterRecordLeavesTheRest) {
    const BuiltAlbum built = BuildAlbum(PagesAlbum(3));
    OpenedAlbum opened(built.Bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(album.ReadPage(3));
    // An empty first text makes the slot unoccupied when the page is stored, so slot 2 goes, list
    // and all.
    album.SlotText[0][2].clear();
    album.SlotText[3][0] = "changed";
    album.PageStyle = 'G';
    ASSERT_TRUE(album.StorePage(3));
    const std::string after = opened.Dir.Read(opened.Name);
    // The record shrank but the file is not cut: the old record's last bytes stay behind the new
    // one.
    ASSERT_EQ(after.size(), built.Bytes.size());
    EXPECT_EQ(after.substr(0, static_cast<std::size_t>(built.PageOffsets[2])),
              built.Bytes.substr(0, static_cast<std::size_t>(built.PageOffsets[2])));
    EXPECT_FALSE(opened.Dir.Exists("album.bab"));
    // Taken after the store, which works out the slot mask anew: 101010001 loses slot 2 and
    // becomes 100010001.
    const std::string stored = Describe(CurrentPageOf(album));
    TAlbumDef reread;
    ASSERT_TRUE(reread.OpenAlbum(opened.Path));
    ASSERT_TRUE(reread.ReadPage(3));
    EXPECT_EQ(Describe(CurrentPageOf(reread)), stored);
    EXPECT_EQ(reread.SlotMask, "100010001");
}

// Records may lie in any order: a last page that is not the last record
// would overwrite the record after it as it grows, so it moves to the end.
TEST(StorePage, TheLastPageMovesToTheEndWhenAnotherRecordFollowsIt) {
    FixtureAlbum a = PagesAlbum(3);
    a.PhysicalOrder = {2, 0, 1};
    const BuiltAlbum built = BuildAlbum(a);
    OpenedAlbum opened(built.Bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(album.ReadPage(3));
    album.SlotText[1][0] = std::string(200, 'g');
    ASSERT_TRUE(album.StorePage(3));
    const std::string after = opened.Dir.Read(opened.Name);
    const auto end = static_cast<std::int32_t>(built.Bytes.size());
    // Only the last page offset and page 2's next word change before the moved record.
    std::string expected = built.Bytes;
    for (auto [at, value] : {std::pair{built.IndexOffset + 8, end}, {built.PageOffsets[1], end}})
        AlbumFormat::PutInt32(reinterpret_cast<std::uint8_t*>(&expected[static_cast<std::size_t>(at)]), value);
    EXPECT_EQ(after.substr(0, built.Bytes.size()), expected);
    const Chain chain = ChainOf(after, built.IndexOffset);
    EXPECT_EQ(chain.Last, end);
    EXPECT_EQ(chain.Offsets, (std::vector<std::int32_t>{built.PageOffsets[0], built.PageOffsets[1], end}));
    FixturePage grown = a.Pages[2];
    grown.Slots[0].Texts[1] = std::string(200, 'g');
    TAlbumDef reread;
    ASSERT_TRUE(reread.OpenAlbum(opened.Path));
    EXPECT_EQ(ReadAllPages(reread), DescribeAll({a.Pages[0], a.Pages[1], grown}));
}

TEST(StorePage, AnEarlierPageIsStoredByAFullSaveWithBackup) {
    const FixtureAlbum a = PagesAlbum(3);
    const BuiltAlbum built = BuildAlbum(a);
    OpenedAlbum opened(built.Bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(album.ReadPage(2));
    album.SlotText[0][1] = "new slot";
    ASSERT_TRUE(album.StorePage(2));
    EXPECT_EQ(opened.Dir.Read("album.bab"), built.Bytes);
    EXPECT_EQ(album.CurrentPage, 2);
    FixtureAlbum expected = SavedForm(a);
    FixtureSlot added;
    added.Slot = 1;
    added.Texts[0] = "new slot";
    auto& slots = expected.Pages[1].Slots;
    // Records hold their slots in rising order, and slot 1 comes right after slot 0 among 0, 2, 4
    // and 8.
    slots.insert(slots.begin() + 1, added);
    EXPECT_EQ(opened.Dir.Read(opened.Name), BuildAlbum(expected).Bytes);
}

// A new page in a version 1 album: every page of the file is kept, the album
// becomes version 2, and the new page follows the others.
TEST(StorePage, ANewPageOfAVersion1AlbumKeepsEveryPage) {
    const FixtureAlbum a = FullAlbum(1, 3);
    const BuiltAlbum built = BuildAlbum(a);
    OpenedAlbum opened(built.Bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(album.ReadPage(2));
    // Page 4 of a three-page version 1 album cannot be linked behind the others, because that
    // format has a table and no chain; the album is saved in full as version 2 first.
    ASSERT_TRUE(album.ReadPage(4));
    EXPECT_EQ(album.CurrentPage, 4);
    EXPECT_EQ(album.PageCount, 4);
    EXPECT_EQ(album.FileVersion, 200);
    EXPECT_EQ(opened.Dir.Read("album.bab"), built.Bytes);
    FixtureAlbum expected = SavedForm(a);
    FixturePage empty;
    expected.Pages.push_back(empty);
    EXPECT_EQ(opened.Dir.Read(opened.Name), BuildAlbum(expected).Bytes);
}

} // namespace

namespace {

// A version 1 table cannot loop: an entry that repeats another names that
// record for its own page, and the save copies it for both.
TEST(Version1Table, AnEntryThatRepeatsAnotherReadsAndSavesBothPages) {
    FixtureAlbum a = FullAlbum(1, 3);
    // The record named twice outweighs the rest of the file, as a save counts bytes.
    for (int i = 0; i < 400; ++i)
        a.Pages[0].Slots[0].List.push_back("entry " + std::to_string(i));
    // The first build is there to learn where page 1's record lies; the second puts that offset in
    // the other two table entries.
    const BuiltAlbum first = BuildAlbum(a);
    a.Pages[1].TableEntry = first.PageOffsets[0];
    a.Pages[2].TableEntry = first.PageOffsets[0];
    const BuiltAlbum built = BuildAlbum(a);
    OpenedAlbum opened(built.Bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(opened.Result);
    EXPECT_EQ(OffsetsOf(album), std::vector<std::int32_t>(3, first.PageOffsets[0]));
    FixtureAlbum expected = SavedForm(a);
    expected.Pages[1] = expected.Pages[0];
    expected.Pages[2] = expected.Pages[0];
    EXPECT_EQ(ReadAllPages(album), DescribeAll(expected.Pages));
    ASSERT_TRUE(album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_EQ(opened.Dir.Read(opened.Name), BuildAlbum(expected).Bytes);
    EXPECT_EQ(opened.Dir.Read("album.bab"), built.Bytes);
}

// An entry that names no record fails the reading of its own page only; a
// save, which copies every page, fails and keeps the album.
struct EntryCase {
    const char* Name;
    std::int32_t Entry;
    std::vector<std::string> Messages;
};

class Version1EntryNamingNoRecord : public testing::TestWithParam<EntryCase> {};

TEST_P(Version1EntryNamingNoRecord, FailsItsOwnPageOnly) {
    const EntryCase& c = GetParam();
    FixtureAlbum a = FullAlbum(1, 3);
    a.Pages[1].TableEntry = c.Entry;
    const BuiltAlbum built = BuildAlbum(a);
    OpenedAlbum opened(built.Bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(opened.Result);
    // Opening takes the entry as it stands and does not check it; the failure comes when the page
    // is read.
    EXPECT_EQ(OffsetsOf(album), (std::vector<std::int32_t>{built.PageOffsets[0], c.Entry, built.PageOffsets[2]}));
    const FixtureAlbum saved = SavedForm(a);
    for (std::int32_t n : {3, 1}) {
        ASSERT_TRUE(album.ReadPage(n)) << "page " << n;
        EXPECT_EQ(Describe(CurrentPageOf(album)), Describe(saved.Pages[static_cast<std::size_t>(n - 1)]));
    }
    EXPECT_FALSE(album.ReadPage(2));
    EXPECT_EQ(TakeMessages(), c.Messages);
    EXPECT_FALSE(album.SaveAlbum(opened.Path, opened.Path));
    std::vector<std::string> saveMessages = c.Messages;
    saveMessages.push_back(" Album Save failure!");
    EXPECT_EQ(TakeMessages(), saveMessages);
    EXPECT_EQ(opened.Dir.Read(opened.Name), built.Bytes);
}

// 1 << 30 is 1073741824, far past the end of the file. A negative offset is refused without a
// message, while the other two are reported as failed string reads.
INSTANTIATE_TEST_SUITE_P(Version1Table, Version1EntryNamingNoRecord,
                         testing::Values(EntryCase{"zero", 0, {"String Read failure!"}},
                                         EntryCase{"outside the file", 1 << 30, {"String Read failure!"}},
                                         EntryCase{"negative", -8, {}}),
                         CaseName());

} // namespace
