// vabinfo --check: every kind of damage on a fixture made to have it, and
// sound files, those the album store itself writes among them, passing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "AlbumCheck.h"
#include "AlbumFixture.h"
#include "AlbumFormat.h"
#include "AlbumTesting.h"
#include "Albumdef.h"
#include "RecordedMessages.h"
#include "TempDir.h"
#include "VabinfoTesting.h"

namespace {

// A finding must lie at exactly this offset, but its text need only contain Text, so a case can
// leave out the part of a message that it does not test.
struct Expected {
    std::int64_t Offset;
    std::string Text;
};

// Added to failed expectations, so that a mismatch shows the whole report and not just the finding
// that differed.
std::string Listing(const CheckReport& report) {
    std::string listing;
    for (const CheckFinding& finding : report.Damage)
        listing += "\n  offset " + std::to_string(finding.Offset) + ": " + finding.Text;
    for (const CheckFinding& note : report.Notes)
        listing += "\n  note at " + std::to_string(note.Offset) + ": " + note.Text;
    return listing;
}

// Takes either the damage or the notes of the report as found, and compares them in order with
// nothing missing or left over. The size check has to be an ASSERT, because the loop indexes both
// lists by the same number; it ends this function but not the test that called it.
void ExpectFindings(const CheckReport& report, const std::vector<CheckFinding>& found,
                    const std::vector<Expected>& expected) {
    ASSERT_EQ(found.size(), expected.size()) << Listing(report);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found[i].Offset, expected[i].Offset) << Listing(report);
        EXPECT_NE(found[i].Text.find(expected[i].Text), std::string::npos)
            << "expected " << expected[i].Text << Listing(report);
    }
}

// Works on its own copy and keeps the length, so offsets taken from the undamaged file still hold
// in the result.
std::string Patched(std::string bytes, std::int64_t at, std::int32_t value) {
    std::uint8_t word[4];
    AlbumFormat::PutInt32(word, value);
    bytes.replace(static_cast<std::size_t>(at), 4, reinterpret_cast<const char*>(word), 4);
    return bytes;
}

std::string N(std::int64_t number) { return std::to_string(number); }

struct Damaged {
    std::string Bytes;
    std::vector<Expected> Findings;
};

// An album of three pages of four slots each, and where its parts lie.
const FixtureAlbum Base = AwkwardAlbum(2, 3);
// These constants build on one another from the top down, so their order must stay. The cases take
// their offsets from them, and a change to Base moves the expected findings along with the bytes.
const BuiltAlbum Built = BuildAlbum(Base);
const std::int64_t Size = static_cast<std::int64_t>(Built.Bytes.size());
const std::int32_t Index = Built.IndexOffset;
const std::vector<std::int32_t>& Page = Built.PageOffsets;

// The findings are worked out from Built, before the change is applied. The change should
// therefore set overrides, which replace a word by a word, and not alter texts or lists, which
// would move the records behind them.
Damaged WithChange(const std::function<void(FixtureAlbum&)>& change, std::vector<Expected> findings) {
    FixtureAlbum a = Base;
    change(a);
    return {BuildAlbum(a).Bytes, std::move(findings)};
}

// Page 2 of the chain lies inside page 1: page 1's first text holds the
// eight bytes of an empty record.
Damaged OverlappingVersion2Records() {
    // The record starts at 86 and its first text at 98, after the next-page offset, the mask value
    // and the text's length. Read as a record, the eight zero bytes there are a next-page offset
    // of 0 and a mask value of 0: a last page without slots. Page 1 takes 8 + 12 + 5 * 4 + 4 = 44
    // bytes, so it reaches from 86 to 129, around page 2.
    FixtureAlbum a;
    FixturePage page;
    FixtureSlot slot;
    slot.Texts[0] = std::string(8, '\0');
    page.Slots = {slot};
    a.Pages = {page};
    // A first build shows where the record lies. The overrides set after it change no length, so
    // the offsets hold for the second build.
    const BuiltAlbum plain = BuildAlbum(a);
    const std::int32_t first = plain.PageOffsets[0];
    const std::int32_t inner = first + 12;
    a.PageCount = 2;
    a.Pages[0].NextPageOffset = inner;
    // Without this the last-page offset would still name page 1, and the case would have a second
    // finding.
    a.LastPageOffset = inner;
    return {BuildAlbum(a).Bytes,
            {{inner, "the records of page 1 (bytes " + N(first) + " to " + N(first + RecordLength(2, page) - 1) +
                         ") and page 2 overlap"}}};
}

// Page 2's table entry names a record inside page 1's: page 1's first text
// holds the bytes of a version 1 record of empty texts and lists.
Damaged OverlappingVersion1Records() {
    FixtureAlbum a = AwkwardAlbum(1, 1);
    // Four slots, each with six text lengths and one list count of four bytes, make 112 bytes.
    // That is below the limit of 259, so the text that holds them is no damage in itself.
    const std::int32_t emptyRecord = 4 * (AlbumFormat::SlotTextCount + 1) * 4;
    a.Pages[0].Slots[0].Texts[0] = std::string(static_cast<std::size_t>(emptyRecord), '\0');
    a.PageCount = 2;
    const BuiltAlbum v1 = BuildAlbum(a);
    const std::int32_t first = v1.PageOffsets[0];
    // A version 1 record has no header, so the first text starts right after its length word.
    const std::int32_t inner = first + 4;
    const std::int64_t last = first + RecordLength(1, a.Pages[0]) - 1;
    // The table's second entry lies 8 bytes after the index starts, behind the page count and the
    // first entry. It is patched afterwards because the fixture has one page and so no TableEntry
    // for a second.
    return {Patched(v1.Bytes, v1.IndexOffset + 8, inner),
            {{inner, "the records of page 1 (bytes " + N(first) + " to " + N(last) + ") and page 2 overlap"}}};
}

// The name becomes part of the gtest name, and the bytes are made when the list of cases is built.
struct DamageCase {
    const char* Name;
    Damaged Made;
};

// Each case gives its full list of findings, so damage in one place must not bring further
// findings elsewhere. Cases that patch or cut Built use its offsets as they are; those that need
// another album build it for themselves.
std::vector<DamageCase> DamageCases() {
    const BuiltAlbum v1 = BuildAlbum(AwkwardAlbum(1, 3));
    // The file ends with the last list string of page 3, so its length word lies four bytes and
    // the string's own size before the end. A cut of three bytes falls inside that string.
    const std::int64_t lastString = Size - 4 - static_cast<std::int64_t>(Base.Pages[2].Slots[3].List[1].size());
    // PatternFile is the last field before the index header, which is why its length word can be
    // found by counting back from Index.
    const std::int64_t pattern = Index - 4 - static_cast<std::int64_t>(Base.PatternFile.size());
    // Counts past the signature of 14 bytes, the length words of four texts, the texts themselves
    // and four single bytes. For the worked example, whose one text is "A", this gives 14 + 16 + 3
    // + 1 + 1 = 35.
    const std::int64_t albumList = 14 + 16 + 3 +
                                   static_cast<std::int64_t>(Base.AlbumText1.size() + Base.AlbumText2.size() +
                                                             Base.AlbumText3.size() + Base.AlbumText4.size()) +
                                   1;
    // The two list counts meet different limits: 1 << 24 is above the 1048576 strings a list may
    // hold, while 100000 is below it but would need at least 400000 bytes for the length words.
    // For the page header cut off, page 3 is said to start six bytes before the end: its next-page
    // offset fits, and the mask value at Size - 2 has two bytes left.
    return {
        {"a counted string above 259",
         {Patched(Built.Bytes, 14, 260), {{14, "AlbumText1 has length 260, outside 0 to 259"}}}},
        {"a list count above what a list may hold",
         {Patched(Built.Bytes, albumList, 1 << 24),
          {{albumList, "AlbumListCount is 16777216, above the 1048576 strings a list may hold"}}}},
        {"a list count the rest of the file cannot hold",
         {Patched(Built.Bytes, albumList, 100000),
          {{albumList, "AlbumListCount is 100000, more than the rest of the file can hold"}}}},
        {"a negative counted string",
         {Patched(Built.Bytes, Page[1] + 8, -1), {{Page[1] + 8, "page 2 slot 0 SlotText[0] has length -1"}}}},
        {"cut off in the album section",
         {Built.Bytes.substr(0, static_cast<std::size_t>(Index - 2)), {{pattern, "the file ends inside PatternFile"}}}},
        {"cut off in the index header",
         {Built.Bytes.substr(0, static_cast<std::size_t>(Index + 6)),
          {{Index + 4, "the file ends inside FirstPageOffset"}}}},
        {"cut off in the last page",
         {Built.Bytes.substr(0, static_cast<std::size_t>(Size - 3)),
          {{lastString, "the file ends inside page 3 slot 8 SlotList[1]"}}}},
        {"a page header cut off",
         WithChange([](FixtureAlbum& a) { a.Pages[1].NextPageOffset = static_cast<std::int32_t>(Size - 6); },
                    {{Size - 2, "the file ends inside page 3 mask value"}})},
        {"a chain that loops",
         WithChange([](FixtureAlbum& a) { a.Pages[2].NextPageOffset = Page[0]; },
                    {{Page[2], "page 4's offset " + N(Page[0]) + " leads back to page 1: the page chain loops"}})},
        {"a chain that ends early", WithChange([](FixtureAlbum& a) { a.PageCount = 4; },
                                               {{Page[2], "page 3's next-page offset is 0, but the page count is 4"}})},
        {"no first page", WithChange([](FixtureAlbum& a) { a.FirstPageOffset = 0; },
                                     {{Index + 4, "FirstPageOffset is 0, but the page count is 3"}})},
        {"a chain that leads past the end",
         WithChange(
             [](FixtureAlbum& a) { a.Pages[1].NextPageOffset = static_cast<std::int32_t>(Size + 100); },
             {{Page[1], "page 3's offset " + N(Size + 100) + " lies outside the file of " + N(Size) + " bytes"}})},
        {"a chain that leads before the start", WithChange([](FixtureAlbum& a) { a.Pages[1].NextPageOffset = -8; },
                                                           {{Page[1], "page 3's offset -8 lies outside the file"}})},
        {"a chain that leads into the header",
         WithChange(
             [](FixtureAlbum& a) { a.Pages[1].NextPageOffset = 20; },
             {{Page[1], "page 3's offset 20 lies before the end of the index header at " + N(Built.DataOffset)}})},
        // Found in the chain's order, listed in the file's.
        {"a page count below the chain's length",
         WithChange(
             [](FixtureAlbum& a) { a.PageCount = 2; },
             {{Index, "the page count is 2, but the page chain holds 3 pages"},
              {Index + 8, "LastPageOffset is " + N(Page[2]) + ", but the last page, page 2, lies at " + N(Page[1])}})},
        {"a negative page count",
         WithChange([](FixtureAlbum& a) { a.PageCount = -1; }, {{Index, "the page count -1 is negative"}})},
        {"a last-page offset that is not the last page",
         WithChange(
             [](FixtureAlbum& a) { a.LastPageOffset = Page[1]; },
             {{Index + 8, "LastPageOffset is " + N(Page[1]) + ", but the last page, page 3, lies at " + N(Page[2])}})},
        {"overlapping records", OverlappingVersion2Records()},
        {"overlapping version 1 records", OverlappingVersion1Records()},
        {"a version 1 page count above the table",
         {BuildAlbum(AwkwardAlbum(1, 101)).Bytes,
          {{BuildAlbum(AwkwardAlbum(1, 101)).IndexOffset,
            "the page count 101 is above the 100 entries of the offset table"}}}},
        {"a version 1 offset past the end",
         {Patched(v1.Bytes, v1.IndexOffset + 12, static_cast<std::int32_t>(v1.Bytes.size())),
          {{v1.IndexOffset + 12,
            "page 3's offset " + N(static_cast<std::int64_t>(v1.Bytes.size())) + " lies outside the file"}}}},
    };
}

class FindsDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(FindsDamage, WhereItLies) {
    const CheckReport report = CheckBytes(GetParam().Made.Bytes);
    // The damage must not keep the file from being known as an album; files with another signature
    // are tested under NoAlbum.
    EXPECT_NE(report.FileVersion, 0);
    ExpectFindings(report, report.Damage, GetParam().Made.Findings);
}

// CaseName turns spaces and punctuation into underscores, and gtest refuses two equal names in a
// suite, so the cases must differ in their letters, their digits or their length.
INSTANTIATE_TEST_SUITE_P(EveryKind, FindsDamage, testing::ValuesIn(DamageCases()), CaseName());

struct SoundCase {
    const char* Name;
    std::string Bytes;
    std::vector<Expected> Notes;
};

// Albums that are unusual but sound. Their notes are compared in full, so an empty list means that
// the check has nothing at all to say.
std::vector<SoundCase> SoundCases() {
    FixtureAlbum reordered = Base;
    reordered.PhysicalOrder = {2, 0, 1};
    // Three gaps of four bytes give the 12 bytes of the expected note, which adds them up and lies
    // at the first of them.
    reordered.GapBeforeRecord = 4;
    FixtureAlbum negativeCount = Base;
    // The list is emptied because a negative count is read as no strings; strings left in place
    // would be taken for the data of the next slot.
    negativeCount.Pages[1].Slots[2].List.clear();
    negativeCount.Pages[1].Slots[2].ListCount = -5;
    FixtureAlbum longRecord = Base;
    // Each "x" takes five bytes with its length, so 20000 of them make the 100000 bytes in the
    // case's name.
    longRecord.Pages[1].Slots[2].List.assign(20000, "x");
    // The store reads a record that the table names twice for both pages.
    const FixtureAlbum v1 = AwkwardAlbum(1, 3);
    const BuiltAlbum v1Built = BuildAlbum(v1);
    // Page 2's entry now names page 1's record. The same offset twice is no overlap, but page 2's
    // own record is left without a page, and the note gives its length.
    const std::string oneRecordTwice = Patched(v1Built.Bytes, v1Built.IndexOffset + 8, v1Built.PageOffsets[0]);
    FixtureAlbum staleOffsets = AwkwardAlbum(2, 0);
    // With a page count of 0 these offsets are not followed, so they may name places where no
    // record lies.
    staleOffsets.FirstPageOffset = 500;
    staleOffsets.LastPageOffset = 600;
    const BuiltAlbum noPages = BuildAlbum(AwkwardAlbum(2, 0));
    const BuiltAlbum reorderedBuilt = BuildAlbum(reordered);
    // Each note lies at the first byte it tells of.
    return {
        {"version 2", Built.Bytes, {}},
        {"version 1", BuildAlbum(AwkwardAlbum(1, 3)).Bytes, {}},
        {"no pages", BuildAlbum(AwkwardAlbum(2, 0)).Bytes, {}},
        {"no pages, offsets left from earlier pages", BuildAlbum(staleOffsets).Bytes, {}},
        {"a negative list count", BuildAlbum(negativeCount).Bytes, {}},
        {"a record of 100 KB", BuildAlbum(longRecord).Bytes, {}},
        {"bytes after the last record",
         Built.Bytes + std::string(7, '\0'),
         {{Size, "7 bytes after the last record belong to no page"}}},
        {"one byte after the last record",
         Built.Bytes + std::string(1, '\0'),
         {{Size, "1 byte after the last record belongs to no page"}}},
        {"bytes after the index header of an album without pages",
         noPages.Bytes + "xyz",
         {{static_cast<std::int64_t>(noPages.Bytes.size()), "3 bytes after the index header belong to no page"}}},
        {"version 1 records at one offset",
         oneRecordTwice,
         {{v1Built.PageOffsets[1],
           N(RecordLength(1, v1.Pages[1])) + " bytes before or between the records belong to no page"}}},
        {"records out of order with gaps",
         reorderedBuilt.Bytes,
         {{reorderedBuilt.DataOffset, "12 bytes before or between the records belong to no page"},
          {reorderedBuilt.PageOffsets[2],
           "page 3, the last page, is not the last record in the file: page 2 lies after it"}}},
    };
}

class SoundAlbum : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundAlbum, PassesWithNotesOnUnusedBytes) {
    const CheckReport report = CheckBytes(GetParam().Bytes);
    // Damage is checked apart from the notes, so a sound file wrongly reported fails even when its
    // notes agree.
    EXPECT_TRUE(report.Damage.empty()) << Listing(report);
    ExpectFindings(report, report.Notes, GetParam().Notes);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SoundAlbum, testing::ValuesIn(SoundCases()), CaseName());

// The store's reason for a page it cannot read and --check's finding for
// the same damage are the same words, --check naming the element where the
// store gives its offset. Page 2 of two, each of slot 0 alone.
struct SameReasonCase {
    const char* Name;
    // A plain function pointer, so the lambdas in the table can capture nothing. It should damage
    // page 2 alone, since the test expects a single finding.
    void (*Damage)(FixtureAlbum& album);
    // Cut the file this many bytes into page 2's record, when not negative.
    int CutInto;
    // The element as the store names it, @ for its offset, and as --check does.
    const char* StoreNames;
    const char* CheckNames;
};

class SameReason : public testing::TestWithParam<SameReasonCase> {};

// Builds one damaged file and gives it to both readers. The store's reason is rewritten by putting
// the checker's name for the element in place of the store's, and must then equal the checker's
// text word for word.
TEST_P(SameReason, AsTheStoreGivesIt) {
    const SameReasonCase& c = GetParam();
    FixtureAlbum a;
    FixturePage page;
    page.Slots.resize(1);
    page.Slots[0].Texts[0] = "x";
    a.Pages = {page, page};
    c.Damage(a);
    const BuiltAlbum built = BuildAlbum(a);
    std::string bytes = built.Bytes;
    // The cut is counted from the start of page 2's record, so page 1 and the index header stay
    // whole.
    if (c.CutInto >= 0)
        bytes.resize(static_cast<std::size_t>(built.PageOffsets[1] + c.CutInto));
    OpenedAlbum opened(bytes);
    // The album must open in spite of the damage, since the reason compared here is the one that
    // reading page 2 leaves behind.
    ASSERT_TRUE(opened.Result);
    ASSERT_FALSE(opened.Album.ReadPage(2));
    const TAlbumStatus& status = opened.Album.LastStatus();
    std::string named = c.StoreNames;
    // StoreNames must contain an @, or the replacement throws. The offset comes from the store's
    // own status, and the checker's offset is compared with it further down.
    named.replace(named.find('@'), 1, N(status.Offset));
    std::string expected = status.Reason();
    ASSERT_NE(expected.find(named), std::string::npos) << expected;
    expected.replace(expected.find(named), named.size(), c.CheckNames);
    const CheckReport report = CheckBytes(bytes);
    ASSERT_EQ(report.Damage.size(), 1u) << Listing(report);
    EXPECT_EQ(report.Damage[0].Offset, status.Offset);
    EXPECT_EQ(report.Damage[0].Text, expected);
    // Takes away the boxes recorded here, so that they do not turn up in a later test.
    TakeMessages();
}

// The text of 300 is above the limit of 259 and the count of 2000000 above 1048576. A count of
// 1000 is allowed, but its length words alone need 4000 bytes, more than this small file has left.
// The cut at 10 leaves two bytes of the first text's length, after eight bytes of next-page offset
// and mask value.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SameReason,
    testing::Values(
        SameReasonCase{"a text too long", [](FixtureAlbum& a) { a.Pages[1].Slots[0].Texts[1] = std::string(300, 'q'); },
                       -1, "the text at offset @", "page 2 slot 0 SlotText[1]"},
        SameReasonCase{"a list above its length", [](FixtureAlbum& a) { a.Pages[1].Slots[0].ListCount = 2000000; }, -1,
                       "the list count at offset @", "page 2 slot 0 SlotListCount"},
        SameReasonCase{"a list beyond the file", [](FixtureAlbum& a) { a.Pages[1].Slots[0].ListCount = 1000; }, -1,
                       "the list count at offset @", "page 2 slot 0 SlotListCount"},
        SameReasonCase{"the file cut inside a text", [](FixtureAlbum&) {}, 10, "the element at offset @",
                       "page 2 slot 0 SlotText[0]"}),
    CaseName());

struct CheckRun {
    VabinfoRun Run;
    std::string Path;
};

// The name is the same each time, so a second call in one folder replaces the first file. The path
// is returned because it differs from run to run and the tool prints it.
CheckRun CheckFile(const TempDir& dir, const std::string& bytes) {
    dir.Write("album.vab", bytes);
    return {RunVabinfoOn({"--check", dir.Path("album.vab")}), dir.Path("album.vab")};
}

// The exit status is 0 for a sound file, with or without notes, and 1 for a damaged one.
TEST(VabinfoCheck, ExitStatusAndLines) {
    TempDir dir;
    const CheckRun sound = CheckFile(dir, Built.Bytes);
    EXPECT_EQ(sound.Run.Status, 0);
    EXPECT_EQ(sound.Run.Out, sound.Path + ": sound, format version 2, 3 pages\n");

    // The damaged length stops the reading in the album section, so the two bytes added at the end
    // bring no note. The same two bytes after a sound album do.
    const CheckRun damaged = CheckFile(dir, Patched(Built.Bytes, 14, 260) + "ab");
    EXPECT_EQ(damaged.Run.Status, 1);
    EXPECT_EQ(damaged.Run.Out,
              "offset 14: AlbumText1 has length 260, outside 0 to 259\n" + damaged.Path + ": damaged, 1 problem\n");

    const CheckRun noted = CheckFile(dir, Built.Bytes + "ab");
    EXPECT_EQ(noted.Run.Status, 0);
    EXPECT_EQ(noted.Run.Out, "offset " + N(Size) + ": note: 2 bytes after the last record belong to no page\n" +
                                 noted.Path + ": sound, format version 2, 3 pages\n");
}

// Page 3 first in the file, then page 1, whose first text's length is
// damaged, then page 2: a note before the problem and one after it.
TEST(VabinfoCheck, ListsProblemsAndNotesByOffset) {
    FixtureAlbum a = Base;
    a.PhysicalOrder = {2, 0, 1};
    const BuiltAlbum built = BuildAlbum(a);
    // The first text's length follows the next-page offset and the mask value, four bytes each.
    // Both are still whole, so the check can follow the chain on to pages 2 and 3.
    const std::int64_t length = built.PageOffsets[0] + 8;
    TempDir dir;
    const CheckRun run = CheckFile(dir, Patched(built.Bytes, length, -1));
    EXPECT_EQ(run.Run.Status, 1);
    // Page 1 is read up to and including the damaged length: 8 + 4 = 12 bytes. The rest of its
    // record belongs to no page, and its note starts at length + 4.
    const std::int64_t unread = RecordLength(2, a.Pages[0]) - 12;
    EXPECT_EQ(run.Run.Out, "offset " + N(built.PageOffsets[2]) +
                               ": note: page 3, the last page, is not the last record in the file: page 2 lies "
                               "after it, and rewriting page 3 in place may overwrite it\n"
                               "offset " +
                               N(length) + ": page 1 slot 0 SlotText[0] has length -1, outside 0 to 259\n" + "offset " +
                               N(length + 4) + ": note: " + N(unread) +
                               " bytes before or between the records belong to no page\n" + run.Path +
                               ": damaged, 1 problem\n");
}

struct NoAlbumCase {
    const char* Name;
    std::string Bytes;
};

class NoAlbum : public testing::TestWithParam<NoAlbumCase> {};

// A file that is no album gives status 2, not the 1 of a damaged album, and the message goes to
// the standard output like the other results.
TEST_P(NoAlbum, IsToldByItsSignature) {
    TempDir dir;
    const CheckRun run = CheckFile(dir, GetParam().Bytes);
    EXPECT_EQ(run.Run.Status, 2);
    EXPECT_EQ(run.Run.Out, "offset 0: the signature is neither \"VelmoVer02.00\" nor \"VelmoVer01.00\"\n" + run.Path +
                               ": not an album file\n");
}

// The signature is 13 characters and a zero byte. The cut at 13 removes just that byte and the
// changed one replaces it, so both show that it is compared too, as is the case of the letters.
INSTANTIATE_TEST_SUITE_P(
    Signatures, NoAlbum,
    testing::Values(NoAlbumCase{"empty", ""}, NoAlbumCase{"cut in the signature", Built.Bytes.substr(0, 13)},
                    NoAlbumCase{"version 3", "VelmoVer03.00" + Built.Bytes.substr(13)},
                    NoAlbumCase{"its last byte changed", Built.Bytes.substr(0, 13) + "X" + Built.Bytes.substr(14)},
                    NoAlbumCase{"in lower case", "velmoVer02.00" + Built.Bytes.substr(13)}),
    CaseName());

// Why is the end of the message after the path, its line break included.
struct RefusedCase {
    const char* Name;
    const char* Why;
};

class RefusedName : public testing::TestWithParam<RefusedCase> {};

// The file is missing, or a folder lies at its name.
TEST_P(RefusedName, IsToldWhy) {
    TempDir dir;
    // The folder is there in both cases; the name asked for decides which of the two is met.
    std::filesystem::create_directory(dir.Root / "folder.vab");
    const std::string path = dir.Path(std::string(GetParam().Name) + ".vab");
    const VabinfoRun run = RunVabinfoOn({"--check", path});
    EXPECT_EQ(run.Status, 2);
    // The reason goes to the error output, unlike the findings on a file that could be read.
    EXPECT_EQ(run.Err, "vabinfo: " + path + GetParam().Why);
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedName,
                         testing::Values(RefusedCase{"missing", " cannot be read\n"},
                                         RefusedCase{"folder", " is a folder\n"}),
                         CaseName());

// What the fix-up run's saves leave, and what the store writes in place, is
// what --check must pass.
class StoreWritten : public ::testing::Test {
protected:
    // Declared before Album, so the album is destroyed first and the folder is removed after it.
    TempDir Dir;
    TAlbumDef Album;

    // The ASSERT ends this helper alone, so a test goes on after a failed opening and fails at its
    // own first ASSERT.
    void Open(const FixtureAlbum& a) {
        Dir.Write("album.vab", BuildAlbum(a).Bytes);
        ASSERT_TRUE(Album.OpenAlbum(Dir.Path("album.vab")));
    }
    CheckReport Check(const std::string& name) const { return CheckBytes(Dir.Read(name)); }
};

TEST_F(StoreWritten, SaveInPlaceOfEitherVersion) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        FixtureAlbum a = AwkwardAlbum(version, 4);
        // Scattered records with gaps make sure that the save has something to put in order: the
        // saved file must have no notes, while the backup, which keeps the old layout, is checked
        // for damage alone.
        a.PhysicalOrder = {3, 1, 0, 2};
        a.GapBeforeRecord = 2;
        // A new album for each version, so that nothing is carried over from the first round; the
        // fixture's own Album stays unused here.
        TAlbumDef album;
        Dir.Write("album.vab", BuildAlbum(a).Bytes);
        ASSERT_TRUE(album.OpenAlbum(Dir.Path("album.vab")));
        album.AlbumFolder = "C:\\Program Files\\Velmo\\VelSamp";
        // Saving under the name it was opened by replaces the file and leaves the old one as
        // album.bab. The new file is version 2 in both rounds, and the backup keeps the version it
        // had.
        ASSERT_TRUE(album.SaveAlbum(album.FileName, album.FileName));
        const CheckReport saved = Check("album.vab");
        EXPECT_EQ(saved.FileVersion, 200);
        EXPECT_EQ(saved.PageCount, 4);
        EXPECT_TRUE(saved.Damage.empty() && saved.Notes.empty()) << Listing(saved);
        const CheckReport backup = Check("album.bab");
        EXPECT_EQ(backup.FileVersion, version == 2 ? 200 : 100);
        EXPECT_TRUE(backup.Damage.empty()) << Listing(backup);
    }
}

TEST_F(StoreWritten, PageAppendedInPlace) {
    Open(Base);
    // Asking for the page after the last starts a new one and raises PageCount, so the StorePage
    // below stores page 4 and not page 3 again.
    ASSERT_TRUE(Album.ReadPage(Album.PageCount + 1));
    Album.SlotText[0][5] = "added";
    ASSERT_TRUE(Album.StorePage(Album.PageCount));
    const CheckReport report = Check("album.vab");
    EXPECT_EQ(report.PageCount, 4);
    EXPECT_TRUE(report.Damage.empty() && report.Notes.empty()) << Listing(report);
}

TEST_F(StoreWritten, LastPageRewrittenShorterLeavesBytesBehindIt) {
    Open(Base);
    ASSERT_TRUE(Album.ReadPage(3));
    // Slot 8 is the last of the page's four, and with an empty first text it is left out when the
    // page is stored. The record gets shorter but the file does not.
    Album.SlotText[0][8] = "";
    ASSERT_TRUE(Album.StorePage(3));
    const CheckReport report = Check("album.vab");
    EXPECT_TRUE(report.Damage.empty()) << Listing(report);
    // The difference between the record with four slots and with three is what slot 8 took up. The
    // new record starts where the old one did, so the bytes left over are the last ones of the
    // file and start at Size - dropped.
    const std::int64_t dropped = RecordLength(2, Base.Pages[2]) - RecordLength(2, [] {
                                     FixturePage page = Base.Pages[2];
                                     page.Slots.pop_back();
                                     return page;
                                 }());
    ExpectFindings(report, report.Notes,
                   {{Size - dropped, N(dropped) + " bytes after the last record belong to no page"}});
}

} // namespace
