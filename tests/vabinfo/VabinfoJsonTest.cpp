// vabinfo --json against what the fixture builder put in, field by field.
#include <gtest/gtest.h>

#include "AlbumFixture.h"
#include "JsonReader.h"
#include "TempDir.h"
#include "VabinfoTesting.h"

namespace {

// A run of vabinfo --json together with what its Out parses to, so that a test can check the
// status and messages beside the fields.
struct JsonRun {
    VabinfoRun Run;
    JsonValue Document;
};

// The folder lasts only as long as this call, so what the tests look at afterwards has to be in
// the returned value.
JsonRun JsonOf(const BuiltAlbum& built) {
    TempDir dir;
    dir.Write("album.vab", built.Bytes);
    JsonRun run{RunVabinfoOn({"--json", dir.Path("album.vab")}), {}};
    // Parsed whatever the status was, so Out has to be a well-formed document even when a page
    // could not be read.
    run.Document = ParseJson(run.Run.Out);
    return run;
}

void ExpectAlbumSection(const JsonValue& album, const FixtureAlbum& fixture) {
    // What a version 1 file lacks, the store fills in as a save would write it.
    const FixtureAlbum a = fixture.Version == 1 ? SavedForm(fixture) : fixture;
    EXPECT_EQ(album["AlbumText1"].String, a.AlbumText1);
    EXPECT_EQ(album["AlbumText2"].String, a.AlbumText2);
    EXPECT_EQ(album["AlbumByte1"].Number, a.AlbumByte1);
    EXPECT_EQ(album["AlbumText3"].String, a.AlbumText3);
    EXPECT_EQ(album["AlbumText4"].String, a.AlbumText4);
    EXPECT_EQ(album["AlbumByte2"].Number, a.AlbumByte2);
    EXPECT_EQ(album["AlbumByte3"].Number, a.AlbumByte3);
    EXPECT_EQ(album["AlbumByte4"].Number, a.AlbumByte4);
    EXPECT_EQ(album["AlbumListCount"].Number, static_cast<std::int64_t>(a.AlbumList.size()));
    EXPECT_EQ(album["AlbumList"].Strings(), a.AlbumList);
    // The fixture keeps a style as a character code, while the document shows it as a string of
    // one letter.
    EXPECT_EQ(album["AlbumStyle"].String, std::string(1, static_cast<char>(a.AlbumStyle)));
    EXPECT_EQ(album["AlbumFolder"].String, a.AlbumFolder);
    // This mask is compared as a number; the SlotMask of a page, in ExpectPage, is a string.
    EXPECT_EQ(album["DefaultSlotMask"].Number, a.DefaultSlotMask);
    EXPECT_EQ(album["DefaultPageStyle"].String, std::string(1, static_cast<char>(a.DefaultPageStyle)));
    EXPECT_EQ(album["AlbumNumber1"].Number, a.AlbumNumber1);
    EXPECT_EQ(album["AlbumNumber2"].Number, a.AlbumNumber2);
    EXPECT_EQ(album["AlbumNumber3"].Number, a.AlbumNumber3);
    EXPECT_EQ(album["AlbumFlag1"].Number, a.AlbumFlag1);
    EXPECT_EQ(album["AlbumFlag2"].Number, a.AlbumFlag2);
    EXPECT_EQ(album["AlbumFlag3"].Number, a.AlbumFlag3);
    EXPECT_EQ(album["AlbumFlag4"].Number, a.AlbumFlag4);
    EXPECT_EQ(album["AlbumFlag5"].Number, a.AlbumFlag5);
    EXPECT_EQ(album["AlbumFlag6"].Number, a.AlbumFlag6);
    EXPECT_EQ(album["AlbumNumber4"].Number, a.AlbumNumber4);
    EXPECT_EQ(album["PatternFile"].String, a.PatternFile);
}

void ExpectIndex(const JsonValue& index, const FixtureAlbum& a, const BuiltAlbum& built) {
    // Version 1 albums have PageOffsets too, yet their index shows 0 for the first and last page,
    // so the version must be asked as well. The check for empty keeps front() and back() off an
    // empty vector.
    const bool paged = a.Version == 2 && !built.PageOffsets.empty();
    EXPECT_EQ(index["PageCount"].Number, static_cast<std::int64_t>(a.Pages.size()));
    EXPECT_EQ(index["FirstPageOffset"].Number, paged ? built.PageOffsets.front() : 0);
    EXPECT_EQ(index["LastPageOffset"].Number, paged ? built.PageOffsets.back() : 0);
    EXPECT_EQ(index["IndexOffset"].Number, built.IndexOffset);
    EXPECT_EQ(index["DataOffset"].Number, built.DataOffset);
}

void ExpectPage(const JsonValue& json, const FixtureAlbum& a, const BuiltAlbum& built, std::size_t i) {
    const FixturePage& page = a.Pages[i];
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_EQ(json["Page"].Number, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(json["Offset"].Number, built.PageOffsets[i]);
    EXPECT_EQ(json["Length"].Number, RecordLength(a.Version, page));
    // The next record in page order, wherever it lies in the file; the last page has 0. This holds
    // for version 1 as well.
    EXPECT_EQ(json["NextPageOffset"].Number, i + 1 < a.Pages.size() ? built.PageOffsets[i + 1] : 0);
    // For version 1 the fixture's own style is not looked at: the page is always expected to show
    // 'M'.
    EXPECT_EQ(json["PageStyle"].String, std::string(1, a.Version == 2 ? static_cast<char>(page.Style) : 'M'));
    EXPECT_EQ(json["SlotMask"].String, SlotMaskOf(page));
    const JsonValue& slots = json["Slots"];
    // Stops before the loop could index past a shorter list. It leaves only this function, so the
    // remaining pages are still compared.
    ASSERT_EQ(slots.Elements.size(), page.Slots.size());
    // k counts the slots the page holds, not their numbers: slots 0, 1, 3 and 4 are elements 0 to
    // 3.
    for (std::size_t k = 0; k < page.Slots.size(); ++k) {
        const FixtureSlot& slot = page.Slots[k];
        EXPECT_EQ(slots[k]["Slot"].Number, slot.Slot);
        EXPECT_EQ(slots[k]["SlotText"].Strings(), std::vector<std::string>(slot.Texts.begin(), slot.Texts.end()));
        // A count set by hand wins over the length of the list, so -3 must be shown as -3, not as
        // the 0 strings that were read.
        EXPECT_EQ(slots[k]["SlotListCount"].Number,
                  slot.ListCount.value_or(static_cast<std::int32_t>(slot.List.size())));
        EXPECT_EQ(slots[k]["SlotList"].Strings(), slot.List);
    }
}

// The fixture goes on unchanged to the index and the pages; only ExpectAlbumSection turns a
// version 1 album into its saved form.
void ExpectAlbum(const JsonValue& document, const FixtureAlbum& a, const BuiltAlbum& built) {
    EXPECT_EQ(document["FileVersion"].Number, a.Version == 2 ? 200 : 100);
    ExpectAlbumSection(document["Album"], a);
    ExpectIndex(document["Index"], a, built);
    const JsonValue& pages = document["Pages"];
    ASSERT_EQ(pages.Elements.size(), a.Pages.size());
    for (std::size_t i = 0; i < a.Pages.size(); ++i)
        ExpectPage(pages[i], a, built, i);
    EXPECT_TRUE(document["Complete"].Boolean);
}

// Pages whose mask values and list counts are read in ways worth showing.
void AddUnusualPages(FixtureAlbum& a) {
    FixturePage bothStyleBits = SamplePage(7);
    // The list has four numbers, so SamplePage(7) may not have more than four slots.
    for (std::size_t k = 0; k < bothStyleBits.Slots.size(); ++k)
        bothStyleBits.Slots[k].Slot = std::vector<int>{0, 1, 3, 4}[k];
    // 27 is 1 + 2 + 8 + 16, the bits of slots 0, 1, 3 and 4 set above, and has to change along
    // with them. 1024 and 512 are the two style bits; with both set, the page is expected to read
    // as 'R'.
    bothStyleBits.MaskValue = 1024 + 512 + 27;
    bothStyleBits.Style = 'R';
    FixturePage negativeCount;
    negativeCount.Style = 'G';
    FixtureSlot slot;
    slot.Slot = 8;
    // The last text is a control character, which JSON allows only in escaped form.
    slot.Texts = {"only", "", "", "", "", "\x01"};
    slot.ListCount = -3;
    negativeCount.Slots = {slot};
    FixturePage empty;
    empty.Style = 'R';
    a.Pages.insert(a.Pages.end(), {bothStyleBits, negativeCount, empty});
}

struct LayoutCase {
    const char* Name;
    int Version;
    // Needs one entry for each page: six in version 2, where AddUnusualPages adds three to the
    // first three, and three in version 1.
    std::vector<int> PhysicalOrder;
    int Gap;
};

class WholeAlbum : public testing::TestWithParam<LayoutCase> {};

TEST_P(WholeAlbum, FieldByField) {
    const LayoutCase& c = GetParam();
    FixtureAlbum a = AwkwardAlbum(c.Version, 3);
    if (c.Version == 2)
        AddUnusualPages(a);
    // Set once all pages are in, and before BuildAlbum, which works out the offsets that the
    // document is compared with.
    a.PhysicalOrder = c.PhysicalOrder;
    a.GapBeforeRecord = c.Gap;
    const BuiltAlbum built = BuildAlbum(a);
    const JsonRun run = JsonOf(built);
    EXPECT_EQ(run.Run.Status, 0);
    EXPECT_EQ(run.Run.Err, "");
    EXPECT_TRUE(run.Run.Messages.empty());
    ExpectAlbum(run.Document, a, built);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WholeAlbum,
                         testing::Values(LayoutCase{"version 2", 2, {}, 0},
                                         LayoutCase{
                                             "version 2, records out of order with gaps", 2, {3, 0, 5, 1, 4, 2}, 3},
                                         LayoutCase{"version 1", 1, {}, 0},
                                         LayoutCase{"version 1, records out of order with gaps", 1, {2, 0, 1}, 5}),
                         CaseName());

TEST(VabinfoJson, AlbumsWithoutPages) {
    // Without pages both versions must show 0 as first and last page offset, an empty list of
    // pages, and still Complete.
    for (int version : {1, 2}) {
        const FixtureAlbum a = AwkwardAlbum(version, 0);
        const BuiltAlbum built = BuildAlbum(a);
        const JsonRun run = JsonOf(built);
        EXPECT_EQ(run.Run.Status, 0) << version;
        ExpectAlbum(run.Document, a, built);
    }
}

TEST(VabinfoJson, PagesUpToAnUnreadableOneAndTheDocumentMarkedIncomplete) {
    FixtureAlbum a = AwkwardAlbum(2, 4);
    // 300 characters are more than the 259 a text may have, so the store fails on page 3, at index
    // 2, and only pages 1 and 2 are in the document.
    a.Pages[2].Slots[1].Texts[3] = std::string(300, 'x');
    const JsonRun run = JsonOf(BuildAlbum(a));
    EXPECT_EQ(run.Run.Status, 1);
    // Exactly one message: the failed read is reported once, and page 4 is not tried after it.
    EXPECT_EQ(run.Run.Messages, std::vector<std::string>{"String Read failure!"});
    EXPECT_NE(run.Run.Err.find("page 3 of 4"), std::string::npos) << run.Run.Err;
    EXPECT_EQ(run.Document["Pages"].Elements.size(), 2u);
    EXPECT_FALSE(run.Document["Complete"].Boolean);
}

} // namespace
