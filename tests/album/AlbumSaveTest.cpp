/*
 * Saves albums and compares the result byte for byte with BuildAlbum(SavedForm(...)), the
 * fixture's own idea of a saved file. The tests cover well-formed albums, the current page carried
 * across, backups, leftovers of killed saves, the save lock and saves that must be refused or
 * fail. A save of an open album that fails is held to one rule: it reports itself, leaves the
 * album's bytes as they were and leaves the TAlbumDef on its old file. TakeMessages empties the
 * shared message record, so it is called before a save when earlier steps may have reported
 * something.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AlbumTesting.h"
#include "CaseName.h"
#include "Files.h"
#include "RecordedMessages.h"

namespace {

const std::string SaveFailure = " Album Save failure!";
// Not an album, so a backup that still reads this was not written by a save.
const std::string OlderBackup = "an older backup";

// What a save writes beside the album and its backup before renaming.
bool LeftNewFiles(const TempDir& dir) { return dir.Exists("album.vab.new") || dir.Exists("album.bab.new"); }

// A failed save ends with its own message, after at most one of the codecs.
bool OneFailureMessage(const std::vector<std::string>& messages) {
    // A read or write failure of a string may come first, but nothing else may. An empty list
    // gives false before back() is reached.
    const bool codecFirst =
        messages.size() == 2 && (messages[0] == "String Read failure!" || messages[0] == "String Write failure!");
    return (messages.size() == 1 || codecFirst) && messages.back() == SaveFailure;
}

FixtureAlbum WithPages(FixtureAlbum a, int pages) {
    // The sample pages go behind those a already has and are numbered from 1 each time.
    for (int i = 0; i < pages; ++i)
        a.Pages.push_back(SamplePage(i + 1));
    return a;
}

struct SaveCase {
    const char* Name;
    FixtureAlbum Album;
};

std::vector<SaveCase> WellFormedAlbums() {
    std::vector<SaveCase> cases;
    cases.push_back({"worked example", WorkedExample()});
    cases.push_back({"no pages", FullAlbum(2, 0)});
    cases.push_back({"version 2, three pages", FullAlbum(2, 3)});
    cases.push_back({"version 1, three pages", FullAlbum(1, 3)});
    FixtureAlbum scattered = WithPages(FixtureAlbum(), 4);
    // Page order and file order disagree and gaps of 5 bytes lie between, so the save has to
    // follow the offsets and cannot copy the data in one block.
    scattered.PhysicalOrder = {3, 1, 0, 2};
    scattered.GapBeforeRecord = 5;
    cases.push_back({"records out of order with bytes between", scattered});
    FixtureAlbum odd = WithPages(FixtureAlbum(), 3);
    // The slot is marked in the mask, yet its first text is empty, which is what marks a slot as
    // free when a page is written.
    odd.Pages[0].Slots[1].Texts[0].clear();
    // 1024 + 512 + 1 + 4 + 16 + 256 = 1813: both style bits with slots 0, 2, 4 and 8. The larger
    // bit decides, so the page reads as style R.
    odd.Pages[1].MaskValue = 1024 + 512 + (1 << 0) + (1 << 2) + (1 << 4) + (1 << 8);
    odd.Pages[1].Style = 'R';
    // A negative count has to read as an empty list, so the fixture's list is emptied to match.
    odd.Pages[2].Slots[0].ListCount = -4;
    odd.Pages[2].Slots[0].List.clear();
    odd.AlbumListCount = -1;
    cases.push_back({"empty first text, both style bits, negative counts", odd});
    // Pages 1 and 2 of three are copied as they lie when they are in the
    // writer's form: each row breaks that form on one of them.
    FixtureAlbum negative = WithPages(FixtureAlbum(), 3);
    negative.Pages[1].Slots[2].ListCount = -2;
    negative.Pages[1].Slots[2].List.clear();
    cases.push_back({"a negative list count on a page before the last", negative});
    FixtureAlbum highMask = WithPages(FixtureAlbum(), 3);
    // 2048 + 1 + 4 + 16 + 256 = 2325, with neither 1024 nor 512 in it. The page still reads as R,
    // so the style follows the size of the value and not the single bit 1024.
    highMask.Pages[0].MaskValue = 2048 + (1 << 0) + (1 << 2) + (1 << 4) + (1 << 8);
    highMask.Pages[0].Style = 'R';
    cases.push_back({"a mask value of 2048 or more on a page before the last", highMask});
    FixtureAlbum emptyFirst = WithPages(FixtureAlbum(), 3);
    emptyFirst.Pages[1].Slots[3].Texts[0].clear();
    cases.push_back({"an empty first text on a page before the last", emptyFirst});
    FixtureAlbum zeroByte = WithPages(FixtureAlbum(), 3);
    // The length 8 is given because the constructor without it would stop at the zero byte and
    // keep just the first three letters.
    zeroByte.Pages[0].Slots[2].Texts[3] = std::string("cut\0here", 8);
    cases.push_back({"a zero byte in a text on a page before the last", zeroByte});
    FixtureAlbum large = WithPages(FixtureAlbum(), 3);
    // 400 strings of 250 bytes make 100000 bytes, so a copy that goes through a smaller buffer
    // needs several rounds.
    large.Pages[1].Slots[1].List.assign(400, std::string(250, 'w'));
    cases.push_back({"a record of 100 KB on a page before the last", large});
    return cases;
}

// Saving in place writes exactly the bytes of the album's saved form, keeps
// the old file as the backup, and leaves the album on the new file.
class SaveOfAWellFormedAlbum : public testing::TestWithParam<SaveCase> {};

TEST_P(SaveOfAWellFormedAlbum, InPlaceWritesTheSavedFormAndKeepsTheOldFileAsBackup) {
    const SaveCase& c = GetParam();
    const BuiltAlbum original = BuildAlbum(c.Album);
    const BuiltAlbum saved = BuildAlbum(SavedForm(c.Album));
    OpenedAlbum opened(original.Bytes);
    ASSERT_TRUE(opened.Result);
    TAlbumDef& album = opened.Album;
    EXPECT_TRUE(album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(opened.Dir.Read(opened.Name), saved.Bytes);
    EXPECT_EQ(opened.Dir.Read("album.bab"), original.Bytes);
    // Version 1 albums are among the cases too: a save turns them into version 2.
    EXPECT_EQ(album.FileVersion, 200);
    EXPECT_EQ(album.FileName, opened.Path);
    EXPECT_NE(album.AlbumFile, nullptr);
    EXPECT_EQ(album.SaveFile, nullptr);
    EXPECT_EQ(album.IndexOffset, saved.IndexOffset);
    EXPECT_EQ(album.DataOffset, saved.DataOffset);
    EXPECT_EQ(OffsetsOf(album), saved.PageOffsets);
    // No page was read before the save, so the last one that the save read stays current; with no
    // pages that is 0.
    EXPECT_EQ(album.CurrentPage, album.PageCount);
    // The saved album reads back page for page, and saves to the same bytes again.
    EXPECT_EQ(ReadAllPages(album), DescribeAll(SavedForm(c.Album).Pages));
    const AnsiString copy = opened.Dir.Path("copy.vab");
    // The source is now the saved file, and a second save must add no further change.
    EXPECT_TRUE(album.SaveAlbum(album.FileName, copy));
    EXPECT_EQ(opened.Dir.Read("copy.vab"), saved.Bytes);
}

INSTANTIATE_TEST_SUITE_P(SaveAlbum, SaveOfAWellFormedAlbum, testing::ValuesIn(WellFormedAlbums()), CaseName());

TEST(SaveAlbum, ANewAlbumWithItsOnePageIsTheWorkedExample) {
    TempDir dir;
    TAlbumDef album;
    album.AlbumText1 = "A";
    album.CurrentPage = 1;
    album.PageStyle = 'G';
    album.SlotText[0][0] = "x";
    // The empty source path means there is no file to copy pages from; the current page in memory
    // is the whole album.
    ASSERT_TRUE(album.SaveAlbum("", dir.Path("new.vab")));
    EXPECT_EQ(dir.Read("new.vab"), WorkedExampleBytes);
    EXPECT_EQ(album.PageCount, 1);
    EXPECT_EQ(album.FirstPageOffset, 87);
    // One page is both first and last, so the two offsets agree.
    EXPECT_EQ(album.LastPageOffset, 87);
    EXPECT_EQ(OffsetsOf(album), std::vector<std::int32_t>{87});
    // Nothing stood at the path before, so there is nothing to back up.
    EXPECT_FALSE(dir.Exists("new.bab"));

    TAlbumDef empty;
    ASSERT_TRUE(empty.SaveAlbum("", dir.Path("empty.vab")));
    EXPECT_EQ(dir.Read("empty.vab"), BuildAlbum(FixtureAlbum()).Bytes);
}

// The current page's unsaved changes are what the save writes for it, and
// the page, its lists and its pictures are as before once the save is done.
TEST(SaveAlbum, CarriesTheCurrentPageWithItsChangesAndPicturesAcross) {
    const FixtureAlbum a = WithPages(FixtureAlbum(), 3);
    OpenedAlbum opened(BuildAlbum(a).Bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(album.ReadPage(2));
    album.SlotText[0][5] = "added";
    // The mask is set by hand along with the text, so that the page captured in before already
    // counts slot 5 as the saved one does.
    album.SlotMask[5] = '1';
    album.SlotList[0]->Add("extra");
    // The save reads other pages into these same slots, and a read drops the pictures, so it has
    // to put this one aside and back.
    album.SlotImage[0] = new TBitmap;
    album.SlotImage[0]->Width = 3;
    album.SlotImage[0]->Pixels = {1, 2, 3};
    const FixturePage before = CurrentPageOf(album);
    const std::int32_t next = album.NextPageOffset;

    ASSERT_TRUE(album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_EQ(album.CurrentPage, 2);
    // Page 3 was the last one read; its next offset is what stays.
    EXPECT_NE(album.NextPageOffset, next);
    EXPECT_EQ(Describe(CurrentPageOf(album)), Describe(before));
    ASSERT_NE(album.SlotImage[0], nullptr);
    EXPECT_EQ(album.SlotImage[0]->Pixels, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(album.SlotImage[0]->Width, 3);
    for (int s = 1; s < AlbumFormat::SlotCount; ++s)
        EXPECT_EQ(album.SlotImage[s], nullptr) << s;

    FixtureAlbum expected = SavedForm(a);
    expected.Pages[1] = before;
    EXPECT_EQ(opened.Dir.Read(opened.Name), BuildAlbum(expected).Bytes);
}

TEST(SaveAlbum, ACurrentPageAboveThePageCountIsNotWrittenButKept) {
    const FixtureAlbum a = WithPages(FixtureAlbum(), 2);
    OpenedAlbum opened(BuildAlbum(a).Bytes);
    TAlbumDef& album = opened.Album;
    // With two pages, 7 is neither an existing page nor the next new one.
    album.CurrentPage = 7;
    album.SlotText[0][3] = "kept";
    ASSERT_TRUE(album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_EQ(opened.Dir.Read(opened.Name), BuildAlbum(SavedForm(a)).Bytes);
    EXPECT_EQ(album.CurrentPage, 7);
    EXPECT_EQ(album.SlotText[0][3], "kept");
    // Text in slot 0 would mean that a page read during the save had been left behind in the
    // slots.
    EXPECT_EQ(album.SlotText[0][0], "");
}

TEST(SaveAlbum, ToAnotherPathLeavesTheOpenFileAsItWas) {
    const FixtureAlbum a = FullAlbum(1, 2);
    const BuiltAlbum original = BuildAlbum(a);
    OpenedAlbum opened(original.Bytes);
    TAlbumDef& album = opened.Album;
    const AnsiString target = opened.Dir.Path("other.vab");
    ASSERT_TRUE(album.SaveAlbum(opened.Path, target));
    EXPECT_EQ(opened.Dir.Read(opened.Name), original.Bytes);
    EXPECT_FALSE(opened.Dir.Exists("album.bab"));
    EXPECT_FALSE(opened.Dir.Exists("other.bab"));
    EXPECT_EQ(opened.Dir.Read("other.vab"), BuildAlbum(SavedForm(a)).Bytes);
    // The album now belongs to the new path, though nothing at the old one changed.
    EXPECT_EQ(album.FileName, target);
}

// A text reads only up to a zero byte in it, so the save cannot copy its
// record as it lies: wherever the byte stands, in a short text or a long one,
// among a slot's texts or in its list, the saved page holds the cut text.
struct ZeroByteText {
    const char* Name;
    std::string Text;
    bool InList;
};

class SaveOfATextWithAZeroByte : public testing::TestWithParam<ZeroByteText> {};

TEST_P(SaveOfATextWithAZeroByte, SavesItCutAtTheByte) {
    const ZeroByteText& c = GetParam();
    // Each position gets its own file: for the five-letter text, a byte at 0 leaves an empty text
    // and one at 2 leaves two letters. The 21-byte texts are tried at 21 places.
    for (std::size_t at = 0; at < c.Text.size(); ++at) {
        SCOPED_TRACE(at);
        FixtureAlbum a = WithPages(FixtureAlbum(), 3);
        // The second text is used and not the first, because a first text cut to nothing would
        // free the whole slot.
        std::string& field = c.InList ? a.Pages[0].Slots[1].List[0] : a.Pages[0].Slots[1].Texts[1];
        field = c.Text;
        field[at] = '\0';
        FixtureAlbum saved = SavedForm(a);
        std::string& cut = c.InList ? saved.Pages[0].Slots[1].List[0] : saved.Pages[0].Slots[1].Texts[1];
        cut.resize(at);
        TempDir dir;
        dir.Write("album.vab", BuildAlbum(a).Bytes);
        TAlbumDef album;
        ASSERT_TRUE(album.OpenAlbum(dir.Path("album.vab")));
        ASSERT_TRUE(album.SaveAlbum(album.FileName, dir.Path("saved.vab")));
        EXPECT_EQ(dir.Read("saved.vab"), BuildAlbum(saved).Bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(SaveAlbum, SaveOfATextWithAZeroByte,
                         testing::Values(ZeroByteText{"short text", "short", false},
                                         ZeroByteText{"short list string", "short", true},
                                         ZeroByteText{"long text", std::string(21, 'L'), false},
                                         ZeroByteText{"long list string", std::string(21, 'L'), true}),
                         CaseName());

TEST(SaveAlbum, AnOlderBackupIsReplaced) {
    const FixtureAlbum a = WithPages(FixtureAlbum(), 1);
    OpenedAlbum opened(BuildAlbum(a).Bytes);
    opened.Dir.Write("album.bab", OlderBackup);
    ASSERT_TRUE(opened.Album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_EQ(opened.Dir.Read("album.bab"), BuildAlbum(a).Bytes);
    EXPECT_FALSE(LeftNewFiles(opened.Dir));
}

// A killed save leaves files beside the album, or the album under its backup's
// name too; the next save takes none of them for the album and leaves none.
struct KilledSave {
    const char* Name;
    // What it left in the album's folder.
    std::function<void(const OpenedAlbum&, const std::string& saved)> Left;
};

class SaveAfterAKilledOne : public testing::TestWithParam<KilledSave> {};

TEST_P(SaveAfterAKilledOne, NeverTakesWhatItLeftForTheAlbum) {
    const FixtureAlbum a = WithPages(FixtureAlbum(), 3);
    const std::string original = BuildAlbum(a).Bytes;
    const std::string saved = BuildAlbum(SavedForm(a)).Bytes;
    OpenedAlbum opened(original);
    // Put there after the album was opened, so the save meets it and not the opening.
    GetParam().Left(opened, saved);
    EXPECT_TRUE(opened.Album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(opened.Dir.Read("album.vab"), saved);
    EXPECT_EQ(opened.Dir.Read("album.bab"), original);
    EXPECT_FALSE(LeftNewFiles(opened.Dir));
    EXPECT_EQ(ReadAllPages(opened.Album), DescribeAll(SavedForm(a).Pages));
}

INSTANTIATE_TEST_SUITE_P(SaveAlbum, SaveAfterAKilledOne,
                         testing::Values(KilledSave{"partial new file",
                                                    [](const OpenedAlbum& o, const std::string& saved) {
                                                        // Half of the right bytes: appended to or taken as
                                                        // finished, it would show in the result.
                                                        o.Dir.Write("album.vab.new", saved.substr(0, saved.size() / 2));
                                                    }},
                                         KilledSave{"new backup name",
                                                    [](const OpenedAlbum& o, const std::string&) {
                                                        o.Dir.Write("album.bab.new", OlderBackup);
                                                    }},
                                         KilledSave{"new backup name of the album",
                                                    [](const OpenedAlbum& o, const std::string&) {
                                                        // Both names lead to one file, so opening the
                                                        // leftover name for writing could empty the album
                                                        // itself.
                                                        std::filesystem::create_hard_link(o.Dir.Root / "album.vab",
                                                                                          o.Dir.Root / "album.bab.new");
                                                    }},
                                         KilledSave{"album under both names",
                                                    [](const OpenedAlbum& o, const std::string&) {
                                                        // Here the old backup is the album: the save must
                                                        // end with the two names on two different files, old
                                                        // bytes in one and new in the other.
                                                        std::filesystem::create_hard_link(o.Dir.Root / "album.vab",
                                                                                          o.Dir.Root / "album.bab");
                                                    }}),
                         CaseName());

// Its lock is named by its whole path, which leaves a long path room enough.
TEST(SaveAlbum, AnAlbumOfALongPathIsSaved) {
    const FixtureAlbum a = WithPages(FixtureAlbum(), 2);
    TempDir dir;
    const std::size_t pathLength = 250;
    const std::string file = "album.vab";
    // What is left after the temporary folder, the file name and one separator. If dir.Path of an
    // empty name has 20 characters, 250 - 20 - 9 - 1 gives a folder of 220, and the assertion
    // below checks the sum.
    const std::size_t folderLength = pathLength - dir.Path("").size() - file.size() - 1;
    const std::string folder(folderLength, 'f');
    std::filesystem::create_directory(dir.Root / folder);
    dir.Write(folder + "/" + file, BuildAlbum(a).Bytes);
    const AnsiString path = (dir.Root / folder / file).string();
    ASSERT_EQ(path.size(), pathLength);
    TAlbumDef album;
    ASSERT_TRUE(album.OpenAlbum(path));
    EXPECT_TRUE(album.SaveAlbum(path, path));
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(dir.Read(folder + "/" + file), BuildAlbum(SavedForm(a)).Bytes);
}

// Another save holds the album: this one waits for it, and gives up after a
// while without touching anything.
struct HeldLock {
    const char* Name;
    int HeldMilliseconds;
};

class SaveOfAnAlbumAnotherSaveHolds : public testing::TestWithParam<HeldLock> {};

TEST_P(SaveOfAnAlbumAnotherSaveHolds, WaitsForItOrGivesUp) {
    const int heldMilliseconds = GetParam().HeldMilliseconds;
    const FixtureAlbum a = WithPages(FixtureAlbum(), 2);
    const std::string original = BuildAlbum(a).Bytes;
    OpenedAlbum opened(original);
    opened.Dir.Write("album.bab", OlderBackup);
    bool taken = false;
    // The holder has to be another thread, since a thread that holds the lock gets it again at
    // once.
    std::thread other([&] {
        TSaveLock lock(opened.Path);
        taken = lock.Held();
        // lock is released when the lambda returns, so the sleep is the time it is held.
        std::this_thread::sleep_for(std::chrono::milliseconds(heldMilliseconds));
    });
    // Without this wait the save could get the lock first and the test would prove nothing.
    while (!taken)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool saved = opened.Album.SaveAlbum(opened.Path, opened.Path);
    // Joined before the checks, as the thread uses opened and taken by reference.
    other.join();
    // A hold of 500 ms ends within the wait and the save goes through; SaveLockWaitMilliseconds +
    // 2000 outlasts it, and the save gives up.
    const bool waitedLongEnough = heldMilliseconds < SaveLockWaitMilliseconds;
    EXPECT_EQ(saved, waitedLongEnough);
    EXPECT_EQ(TakeMessages(), waitedLongEnough ? std::vector<std::string>{} : std::vector<std::string>{SaveFailure});
    EXPECT_EQ(opened.Dir.Read("album.vab"), waitedLongEnough ? BuildAlbum(SavedForm(a)).Bytes : original);
    // Giving up leaves even the old backup, so the lock has to be held before the backup is
    // touched.
    EXPECT_EQ(opened.Dir.Read("album.bab"), waitedLongEnough ? original : OlderBackup);
    EXPECT_EQ(ReadAllPages(opened.Album), DescribeAll(a.Pages));
}

INSTANTIATE_TEST_SUITE_P(SaveAlbum, SaveOfAnAlbumAnotherSaveHolds,
                         testing::Values(HeldLock{"let go within the wait", 500},
                                         HeldLock{"held past the wait", SaveLockWaitMilliseconds + 2000}),
                         CaseName());

// The run holds its folder's lock from the album's opening on: the save
// inside takes it again at once, where a second flock would wait its ten
// seconds for the first and fail.
TEST(SaveAlbum, TakesTheLockThatItsThreadHolds) {
    const FixtureAlbum a = WithPages(FixtureAlbum(), 2);
    OpenedAlbum opened(BuildAlbum(a).Bytes);
    const TSaveLock run(opened.Path);
    ASSERT_TRUE(run.Held());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(opened.Album.SaveAlbum(opened.Path, opened.Path));
    // The time shows that the lock was taken again and not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(SaveLockWaitMilliseconds));
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(opened.Dir.Read("album.vab"), BuildAlbum(SavedForm(a)).Bytes);
}

// Refused before anything changes: the file being read would be emptied,
// or the backup would be the album itself.
struct DestroyingSave {
    const char* Name;
    const char* File;
    // The target of the save, in the album's folder.
    std::function<AnsiString(const OpenedAlbum&)> Target;
};

class SaveThatWouldDestroyTheAlbum : public testing::TestWithParam<DestroyingSave> {};

TEST_P(SaveThatWouldDestroyTheAlbum, IsRefused) {
    const DestroyingSave& c = GetParam();
    const FixtureAlbum a = WithPages(FixtureAlbum(), 2);
    const std::string bytes = BuildAlbum(a).Bytes;
    OpenedAlbum opened(bytes, c.File);
    EXPECT_FALSE(opened.Album.SaveAlbum(opened.Path, c.Target(opened)));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{" Album Save failure!"});
    EXPECT_EQ(opened.Dir.Read(c.File), bytes);
    EXPECT_NE(opened.Album.AlbumFile, nullptr);
    EXPECT_EQ(ReadAllPages(opened.Album), DescribeAll(a.Pages));
}

// The last row holds an album named album.BAB, which differs from album.bab just in the case of
// its extension and is refused all the same.
INSTANTIATE_TEST_SUITE_P(
    SaveAlbum, SaveThatWouldDestroyTheAlbum,
    testing::Values(
        DestroyingSave{"a second name of the file being read", "album.vab",
                       [](const OpenedAlbum& o) {
                           // A hard link has another path but is the same file, so comparing names
                           // does not find it; writing to the target would truncate the file that
                           // pages are still read from.
                           std::filesystem::create_hard_link(o.Dir.Root / "album.vab", o.Dir.Root / "link.vab");
                           return o.Dir.Path("link.vab");
                       }},
        DestroyingSave{"the file being read by another path", "album.vab",
                       [](const OpenedAlbum& o) { return AnsiString((o.Dir.Root / "." / "album.vab").string()); }},
        DestroyingSave{"in place, with the backup's name", "album.BAB", [](const OpenedAlbum& o) { return o.Path; }}),
    CaseName());

// Without a file to copy from, an album that claims pages it does not hold
// is not written.
TEST(SaveAlbum, RefusesANewAlbumOfPagesItDoesNotHold) {
    TempDir dir;
    TAlbumDef album;
    // Page 1 is in memory, but pages 2 and 3 exist neither there nor in a file.
    album.PageCount = 3;
    album.CurrentPage = 1;
    album.SlotText[0][0] = "only this one";
    EXPECT_FALSE(album.SaveAlbum("", dir.Path("new.vab")));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{" Album Save failure!"});
    EXPECT_FALSE(dir.Exists("new.vab"));
}

enum class Damage { UnreadablePage, LoopingChain, OverlappingRecords, NextPageOutside, FirstPageOutside, AbsurdCount };

FixtureAlbum Damaged(Damage how) {
    FixtureAlbum a = WithPages(FixtureAlbum(), 4);
    // An undamaged build supplies the real offsets that some of the cases bend.
    const BuiltAlbum built = BuildAlbum(a);
    switch (how) {
    case Damage::UnreadablePage:
        // 300 bytes are more than a reader takes in one text, so page 3 fails when read.
        a.Pages[2].Slots[1].Texts[2] = std::string(300, 'z');
        break;
    case Damage::LoopingChain:
        // Page 3 leads back to page 2, so following the chain would go 2, 3, 2, 3 without end.
        a.Pages[2].NextPageOffset = built.PageOffsets[1];
        break;
    case Damage::OverlappingRecords:
        // Page 3 seems to begin one byte into page 2's own record.
        a.Pages[1].NextPageOffset = built.PageOffsets[1] + 1;
        break;
    case Damage::NextPageOutside:
        a.Pages[1].NextPageOffset = 1 << 20;
        break;
    case Damage::FirstPageOutside:
        a.FirstPageOffset = -8;
        break;
    case Damage::AbsurdCount:
        // A count the file cannot hold, and the largest std::int32_t, so adding 1 to it would
        // overflow.
        a.PageCount = 2147483647;
        break;
    }
    return a;
}

// A save that fails on the way says so and puts everything back: the album
// file at its path and an older backup byte for byte, no file of its own
// left, the album open on it with its index and current page as before.
struct FailedSave {
    const char* Name;
    Damage Made;
};

class FailedSaveOfADamagedAlbum : public testing::TestWithParam<FailedSave> {};

TEST_P(FailedSaveOfADamagedAlbum, LeavesTheAlbumAsItWas) {
    const FailedSave& c = GetParam();
    const std::string bytes = BuildAlbum(Damaged(c.Made)).Bytes;
    OpenedAlbum opened(bytes);
    opened.Dir.Write("album.bab", OlderBackup);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(album.ReadPage(1));
    // The change and the picture are in memory only, so a failed save that reloaded page 1 from
    // the file would lose them.
    album.SlotText[1][0] = "unsaved";
    album.SlotImage[4] = new TBitmap;
    const std::string page = Describe(CurrentPageOf(album));
    const std::vector<std::int32_t> offsets = OffsetsOf(album);
    const std::int32_t indexOffset = album.IndexOffset, dataOffset = album.DataOffset;
    const std::int32_t pageCount = album.PageCount, last = album.LastPageOffset;
    // Drops whatever opening and reading reported, so the next check sees the save's messages
    // alone.
    TakeMessages();

    EXPECT_FALSE(album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_TRUE(OneFailureMessage(TakeMessages()));
    EXPECT_EQ(opened.Dir.Read("album.vab"), bytes);
    EXPECT_EQ(opened.Dir.Read("album.bab"), OlderBackup);
    EXPECT_FALSE(LeftNewFiles(opened.Dir));
    EXPECT_EQ(album.FileVersion, 200);
    EXPECT_EQ(album.FileName, opened.Path);
    ASSERT_NE(album.AlbumFile, nullptr);
    EXPECT_EQ(album.SaveFile, nullptr);
    EXPECT_EQ(OffsetsOf(album), offsets);
    EXPECT_EQ(album.IndexOffset, indexOffset);
    EXPECT_EQ(album.DataOffset, dataOffset);
    EXPECT_EQ(album.PageCount, pageCount);
    EXPECT_EQ(album.LastPageOffset, last);
    EXPECT_EQ(album.CurrentPage, 1);
    EXPECT_EQ(Describe(CurrentPageOf(album)), page);
    EXPECT_NE(album.SlotImage[4], nullptr);
    // Still the album it was: its first page reads as the file holds it.
    ASSERT_TRUE(album.ReadPage(1));
    EXPECT_EQ(Describe(CurrentPageOf(album)), Describe(Damaged(c.Made).Pages[0]));

    const AnsiString other = opened.Dir.Path("other.vab");
    // Another target needs no backup, yet the save fails on the same damage and must leave no
    // partial file.
    EXPECT_FALSE(album.SaveAlbum(opened.Path, other));
    EXPECT_TRUE(OneFailureMessage(TakeMessages()));
    EXPECT_FALSE(opened.Dir.Exists("other.vab"));
    EXPECT_EQ(album.FileName, opened.Path);
}

// FirstPageOutside is absent because the test begins by reading page 1, which that damage makes
// impossible; it has a test of its own below.
INSTANTIATE_TEST_SUITE_P(SaveAlbum, FailedSaveOfADamagedAlbum,
                         testing::Values(FailedSave{"unreadable page", Damage::UnreadablePage},
                                         FailedSave{"looping chain", Damage::LoopingChain},
                                         FailedSave{"overlapping records", Damage::OverlappingRecords},
                                         FailedSave{"next page outside the file", Damage::NextPageOutside},
                                         FailedSave{"absurd page count", Damage::AbsurdCount}),
                         CaseName());

// No page of it can be found: nothing is written over it.
TEST(SaveAlbum, AnAlbumWhoseFirstPageLiesOutsideTheFileIsNotSaved) {
    const std::string bytes = BuildAlbum(Damaged(Damage::FirstPageOutside)).Bytes;
    OpenedAlbum opened(bytes);
    opened.Dir.Write("album.bab", OlderBackup);
    EXPECT_FALSE(opened.Album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{SaveFailure});
    EXPECT_EQ(opened.Dir.Read("album.vab"), bytes);
    EXPECT_EQ(opened.Dir.Read("album.bab"), OlderBackup);
    EXPECT_FALSE(LeftNewFiles(opened.Dir));
    EXPECT_NE(opened.Album.AlbumFile, nullptr);
}

// The album cannot become its backup: a read-only old backup stays, or a
// folder stands in its place. The save says so and changes nothing.
TEST(SaveAlbum, ABackupThatCannotBeMadeIsReportedAndChangesNothing) {
    const FixtureAlbum a = WithPages(FixtureAlbum(), 2);
    const std::string bytes = BuildAlbum(a).Bytes;
    for (const char* obstacle : {"read-only old backup", "folder"}) {
        OpenedAlbum opened(bytes);
        if (std::string(obstacle) == "folder") {
            std::filesystem::create_directory(opened.Dir.Root / "album.bab");
        } else {
            opened.Dir.Write("album.bab", "old");
            // On POSIX a rename replaces a read-only file without complaint, as it needs rights on
            // the folder and not on the file. The refusal therefore has to come from a check in
            // the save.
            std::filesystem::permissions(opened.Dir.Root / "album.bab", std::filesystem::perms::owner_read);
        }
        TakeMessages();
        EXPECT_FALSE(opened.Album.SaveAlbum(opened.Path, opened.Path)) << obstacle;
        // A failed backup has its own message, and no save failure follows it.
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Album Backup failure!"}) << obstacle;
        EXPECT_EQ(opened.Dir.Read(opened.Name), bytes) << obstacle;
        EXPECT_FALSE(LeftNewFiles(opened.Dir)) << obstacle;
        // A folder has no contents to compare.
        if (std::string(obstacle) != "folder") {
            EXPECT_EQ(opened.Dir.Read("album.bab"), "old") << obstacle;
        }
        EXPECT_EQ(ReadAllPages(opened.Album), DescribeAll(a.Pages)) << obstacle;
    }
}

TEST(SaveAlbum, ATargetThatCannotBeCreatedChangesNothing) {
    const FixtureAlbum a = WithPages(FixtureAlbum(), 2);
    const std::string bytes = BuildAlbum(a).Bytes;
    OpenedAlbum opened(bytes);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(album.ReadPage(2));
    TakeMessages();
    // The parent folder does not exist, so no file can be made at the target. The album keeps its
    // name, its current page and its open file.
    EXPECT_FALSE(album.SaveAlbum(opened.Path, opened.Dir.Path("missing folder/other.vab")));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{" Album Save failure!"});
    EXPECT_EQ(opened.Dir.Read(opened.Name), bytes);
    EXPECT_EQ(album.FileName, opened.Path);
    EXPECT_EQ(album.CurrentPage, 2);
    EXPECT_EQ(ReadAllPages(album), DescribeAll(a.Pages));
}

} // namespace
