// Calls that refuse write nothing: the file byte for byte, the album's page
// count, index header and offset list stay as they were, and every page
// reads as before in an album opened afresh.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AlbumFormat.h"
#include "AlbumTesting.h"
#include "CaseName.h"
#include "RecordedMessages.h"

namespace {

// Too long for a stored string: each case that writes it expects WriteFailure, while
// AlbumPagesTest.cpp stores texts of 200 bytes.
const std::string TooLong(260, 'y');
const std::string WriteFailure = "String Write failure!";
const std::string SaveFailure = " Album Save failure!";

FixtureAlbum PagesAlbum(int pages) {
    FixtureAlbum a;
    for (int i = 0; i < pages; ++i)
        a.Pages.push_back(SamplePage(i + 1));
    return a;
}

// The album's pages as an album opened afresh on the file reads them.
std::vector<std::string> PagesOnDisk(const AnsiString& path) {
    TAlbumDef fresh;
    if (!fresh.OpenAlbum(path))
        return {"does not open"};
    return ReadAllPages(fresh);
}

// One string more than any reader takes in a list.
void OverfillList(TStringList* list) {
    // Starting at the present count makes the result the same for lists of any length up to the
    // limit: with 2 strings there, MaxListLength - 1 are added and the list ends at MaxListLength
    // + 1.
    for (std::int32_t i = list->GetCount(); i <= AlbumFormat::MaxListLength; ++i)
        list->Add("");
}

bool AtEnd(std::FILE* stream) { return std::fseek(stream, 0, SEEK_END) == 0; }

struct RefusalCase {
    const char* Name;
    // Null when the plain three-page album will do. It gets the album already built, so that a
    // change can use real page offsets, and the test builds it again afterwards.
    std::function<void(FixtureAlbum&, const BuiltAlbum&)> Damage;
    // Returns true when the album accepted the call, which fails the test.
    std::function<bool(OpenedAlbum&)> Call;
    std::vector<std::string> Messages;
};

FixtureAlbum ThreePagesLastNotLastRecord() {
    FixtureAlbum a = PagesAlbum(3);
    a.PhysicalOrder = {2, 0, 1};
    return a;
}

// The offset 1 << 30 lies far outside the file, so page 2 itself still reads but page 3 cannot be
// found.
void PageTwoLeadsOutside(FixtureAlbum& a, const BuiltAlbum&) { a.Pages[1].NextPageOffset = 1 << 30; }

// Loads page n, spoils it and stores it as page m: true when it was stored,
// or when page n did not even load.
std::function<bool(OpenedAlbum&)> StoreSpoiled(std::int32_t n, std::int32_t m, void (*spoil)(TAlbumDef&)) {
    // Captured by value, because n, m and spoil are gone when the returned function runs.
    return [=](OpenedAlbum& o) {
        // True counts as accepted, so a page that fails to load shows up as a failed test and not
        // as a refusal.
        if (!o.Album.ReadPage(n))
            return true;
        spoil(o.Album);
        return o.Album.StorePage(m);
    };
}

// The expected messages tell how far a call got. A bad album text or list is met inside the full
// save, which adds SaveFailure after WriteFailure. A bad page given to StorePage or WritePage
// reports WriteFailure alone, even for middle page 2, whose store would go on to a full save. A
// broken chain or a page number out of range is refused in silence.
std::vector<RefusalCase> RefusalCases() {
    return {
        {"long album text, full save",
         nullptr,
         [](OpenedAlbum& o) {
             o.Album.AlbumText2 = TooLong;
             return o.Album.SaveAlbum(o.Path, o.Path);
         },
         {WriteFailure, SaveFailure}},
        {"long album list string, page stored by a full save",
         nullptr,
         [](OpenedAlbum& o) {
             o.Album.AlbumList->Add(TooLong);
             // Page 1 is not the last page, so storing it saves the whole album, and the bad list
             // string belongs to the album and not to the page.
             return o.Album.ReadPage(1) && o.Album.StorePage(1);
         },
         {WriteFailure, SaveFailure}},
        {"album list longer than a reader takes, full save",
         nullptr,
         [](OpenedAlbum& o) {
             OverfillList(o.Album.AlbumList);
             return o.Album.SaveAlbum(o.Path, o.Path);
         },
         {WriteFailure, SaveFailure}},
        {"long text in the current page, full save",
         nullptr,
         [](OpenedAlbum& o) {
             if (!o.Album.ReadPage(2))
                 return true;
             // The save writes page 2 from memory because it is the current page, and so meets
             // this text.
             o.Album.SlotText[1][4] = TooLong;
             return o.Album.SaveAlbum(o.Path, o.Path);
         },
         {WriteFailure, SaveFailure}},
        {"long first text, the current page as a new one",
         nullptr,
         StoreSpoiled(1, 4, [](TAlbumDef& a) { a.SlotText[0][0] = TooLong; }),
         {WriteFailure}},
        {"long text, a middle page",
         nullptr,
         StoreSpoiled(2, 2, [](TAlbumDef& a) { a.SlotText[3][2] = TooLong; }),
         {WriteFailure}},
        {"long list string, the last page in place",
         nullptr,
         StoreSpoiled(3, 3, [](TAlbumDef& a) { a.SlotList[8]->Add(TooLong); }),
         {WriteFailure}},
        {"slot list longer than a reader takes, the last page in place",
         nullptr,
         StoreSpoiled(3, 3, [](TAlbumDef& a) { OverfillList(a.SlotList[8]); }),
         {WriteFailure}},
        {"long first text, the last page moved to the end",
         [](FixtureAlbum& a, const BuiltAlbum&) { a = ThreePagesLastNotLastRecord(); },
         StoreSpoiled(3, 3, [](TAlbumDef& a) { a.SlotText[0][4] = TooLong; }),
         {WriteFailure}},
        {"long text, written by WritePage at the end of the file",
         nullptr,
         [](OpenedAlbum& o) {
             if (!o.Album.ReadPage(3))
                 return true;
             o.Album.SlotText[5][0] = TooLong;
             // The seek comes first since WritePage writes where the stream stands. 4 is the
             // number of a new page here.
             return AtEnd(o.Album.AlbumFile) && o.Album.WritePage(4, o.Album.AlbumFile);
         },
         {WriteFailure}},
        {"append with the chain broken after page 2",
         PageTwoLeadsOutside,
         [](OpenedAlbum& o) { return o.Album.ReadPage(4); },
         {}},
        {"page 2 moved with its successor unknown",
         PageTwoLeadsOutside,
         [](OpenedAlbum& o) {
             return o.Album.ReadPage(2) && AtEnd(o.Album.AlbumFile) && o.Album.WritePage(2, o.Album.AlbumFile);
         },
         {}},
        {"page numbers outside 1 to PageCount + 1",
         nullptr,
         [](OpenedAlbum& o) {
             // Becomes true at the first step that fails or is wrongly accepted, and the rest is
             // then skipped by the short circuit.
             bool any = !o.Album.ReadPage(1);
             // 4 is absent as the valid number of a new page. The last entry is the smallest
             // std::int32_t, written as a difference because 2147483648 does not fit an int.
             for (std::int32_t n : {0, -1, 5, -2147483647 - 1}) {
                 any = any || !AtEnd(o.Album.AlbumFile) || o.Album.WritePage(n, o.Album.AlbumFile);
                 any = any || o.Album.StorePage(n) || o.Album.ReadPage(n);
             }
             return any;
         },
         {}},
    };
}

class RefusedCall : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedCall, WritesNothing) {
    const RefusalCase& c = GetParam();
    FixtureAlbum a = PagesAlbum(3);
    BuiltAlbum built = BuildAlbum(a);
    if (c.Damage) {
        c.Damage(a, built);
        // The expected bytes and offsets must come from the damaged album, not from the first
        // build.
        built = BuildAlbum(a);
    }
    OpenedAlbum opened(built.Bytes);
    ASSERT_TRUE(opened.Result);
    const std::vector<std::string> pages = PagesOnDisk(opened.Path);
    TAlbumDef& album = opened.Album;

    EXPECT_FALSE(c.Call(opened));
    EXPECT_EQ(TakeMessages(), c.Messages);
    // Bytes the call left in the stream's buffer would otherwise not show in the file read next.
    if (album.AlbumFile)
        std::fflush(album.AlbumFile);
    EXPECT_EQ(opened.Dir.Read(opened.Name), built.Bytes);
    EXPECT_FALSE(opened.Dir.Exists("album.bab"));
    EXPECT_EQ(album.PageCount, 3);
    EXPECT_EQ(album.FirstPageOffset, built.PageOffsets.front());
    EXPECT_EQ(album.LastPageOffset, built.PageOffsets.back());
    // A page read by the call may have taught the next offset, and nothing else.
    const std::vector<std::int32_t> known = OffsetsOf(album);
    ASSERT_LE(known.size(), built.PageOffsets.size());
    // The list may have grown, but it has to be a prefix of the true offsets: a wrong one would
    // send a later read or append elsewhere.
    EXPECT_EQ(known, std::vector<std::int32_t>(built.PageOffsets.begin(),
                                               built.PageOffsets.begin() + static_cast<long>(known.size())));

    EXPECT_EQ(PagesOnDisk(opened.Path), pages);
}

INSTANTIATE_TEST_SUITE_P(Refusal, RefusedCall, testing::ValuesIn(RefusalCases()), CaseName());

// The walk that finds the chain broken teaches nothing that stays; the
// pages it passed are found again when they are read.
TEST(Refusal, ARefusedAppendKeepsTheOffsetListAsItWas) {
    FixtureAlbum a = PagesAlbum(3);
    PageTwoLeadsOutside(a, BuildAlbum(a));
    const BuiltAlbum built = BuildAlbum(a);
    OpenedAlbum opened(built.Bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_EQ(OffsetsOf(album), std::vector<std::int32_t>{built.PageOffsets[0]});
    EXPECT_FALSE(album.ReadPage(4));
    EXPECT_EQ(OffsetsOf(album), std::vector<std::int32_t>{built.PageOffsets[0]});
    ASSERT_TRUE(album.ReadPage(2));
    EXPECT_EQ(Describe(CurrentPageOf(album)), Describe(a.Pages[1]));
    // Page 2's next offset is outside the file, so reading it adds no third entry.
    EXPECT_EQ(OffsetsOf(album), (std::vector<std::int32_t>{built.PageOffsets[0], built.PageOffsets[1]}));
}

// A one-page album: the record of a new page would have held a text
// no reader takes; page 1 must still end the chain, and the album save.
TEST(Refusal, ALongTextLeavesAOnePageAlbumWhole) {
    const FixtureAlbum a = PagesAlbum(1);
    const BuiltAlbum built = BuildAlbum(a);
    OpenedAlbum opened(built.Bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(album.ReadPage(1));
    album.SlotText[0][0] = TooLong;
    // 2 is PageCount + 1, so this store would append a page and relink page 1 to it.
    EXPECT_FALSE(album.StorePage(2));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{WriteFailure});
    EXPECT_EQ(opened.Dir.Read(opened.Name), built.Bytes);
    // The refusal leaves the mask of page 1, slots 0, 2, 4 and 8.
    EXPECT_EQ(album.SlotMask, "101010001");
    album.SlotText[0][0] = "short again";
    EXPECT_TRUE(album.StorePage(2));
    TAlbumDef fresh;
    ASSERT_TRUE(fresh.OpenAlbum(opened.Path));
    EXPECT_EQ(fresh.PageCount, 2);
    // A full save reads both pages along the chain, so it would fail if page 1 were linked
    // wrongly.
    EXPECT_TRUE(fresh.SaveAlbum(opened.Path, opened.Dir.Path("copy.vab")));
}

// A file that failed to open after its signature, or whose signature is no
// album's, is not written by any call that follows.
TEST(Refusal, AFileThatFailedToOpenIsNeverWritten) {
    FixtureAlbum longText = PagesAlbum(2);
    longText.AlbumText1 = TooLong;
    FixtureAlbum cutList = PagesAlbum(2);
    cutList.AlbumList = {"one", "two"};
    cutList.AlbumListCount = 40;
    const std::string cut = BuildAlbum(cutList).Bytes;
    const struct {
        const char* Name;
        std::string Bytes;
    } files[] = {
        {"first text of 260 bytes", BuildAlbum(longText).Bytes},
        {"album list cut off", cut.substr(0, 60)},
        {"not an album", "VelmoVer09.00 and then some text, not an album at all"},
    };
    for (const auto& f : files) {
        OpenedAlbum opened(f.Bytes);
        ASSERT_FALSE(opened.Result) << f.Name;
        TAlbumDef& album = opened.Album;
        EXPECT_FALSE(album.ReadPage(1)) << f.Name;
        album.SlotText[0][0] = "a page";
        EXPECT_FALSE(album.StorePage(1)) << f.Name;
        // A failed opening may or may not leave the stream open; WritePage needs one, so it is
        // tried just when there is.
        if (album.AlbumFile) {
            EXPECT_FALSE(AtEnd(album.AlbumFile) && album.WritePage(1, album.AlbumFile)) << f.Name;
            std::fflush(album.AlbumFile);
        }
        EXPECT_TRUE(TakeMessages().empty()) << f.Name;
        // The second spelling has an extra dot folder: it names the same file, which a comparison
        // of the path strings would miss.
        const AnsiString sameFile[] = {opened.Path, (opened.Dir.Root / "." / opened.Name).string()};
        for (const AnsiString& target : sameFile) {
            EXPECT_FALSE(album.SaveAlbum(opened.Path, target)) << f.Name;
            EXPECT_EQ(TakeMessages(), std::vector<std::string>{SaveFailure}) << f.Name;
        }
        EXPECT_EQ(opened.Dir.Read(opened.Name), f.Bytes) << f.Name;
        EXPECT_FALSE(opened.Dir.Exists("album.bab")) << f.Name;
    }
}

} // namespace
