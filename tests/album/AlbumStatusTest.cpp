// What a failed call came to reaches the caller: a file that does not open
// is told from one that is no album, a damaged page from a missing one, and
// a failed save from one that read a damaged page; a call that succeeds
// leaves no failure behind. Where a file call failed, the status names the
// file, the call and the system's error. Linked with the folder flush's
// double, so that a save's last steps can be made to fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "AlbumTesting.h"
#include "FlushFolderDouble.h"
#include "RecordedMessages.h"

namespace {

using Failure = TAlbumStatus::Failure;
using Call = TAlbumStatus::Call;

TEST(LastStatus, TellsWhyAnOpenFailed) {
    TempDir dir;
    dir.Write("junk.vab", "not an album at all");
    TAlbumDef album;
    EXPECT_FALSE(album.OpenAlbum(dir.Path("missing.vab")));
    EXPECT_EQ(album.LastStatus().What, Failure::NotOpened);
    EXPECT_FALSE(album.OpenAlbum(dir.Path("junk.vab")));
    EXPECT_EQ(album.LastStatus().What, Failure::NotAnAlbum);
    TakeMessages();
}

TEST(LastStatus, TellsWhereAPageBrokeAndClearsOnSuccess) {
    FixtureAlbum a = FullAlbum(1, 3);
    a.Pages[1].Slots[0].ListCount = 5000;
    const BuiltAlbum built = BuildAlbum(a);
    OpenedAlbum opened(built.Bytes);
    ASSERT_TRUE(opened.Result);
    TAlbumDef& album = opened.Album;
    ASSERT_TRUE(album.ReadPage(1));
    EXPECT_FALSE(album.LastStatus().Failed());
    EXPECT_FALSE(album.ReadPage(2));
    EXPECT_EQ(album.LastStatus().What, Failure::ListBeyondFile);
    EXPECT_EQ(album.LastStatus().Value, 5000);
    EXPECT_GT(album.LastStatus().Offset, built.PageOffsets[1]);
    EXPECT_LT(album.LastStatus().Offset, built.PageOffsets[2]);
    // The save reads page 2 too, and keeps its reason.
    EXPECT_FALSE(album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_EQ(album.LastStatus().What, Failure::ListBeyondFile);
    ASSERT_TRUE(album.ReadPage(1));
    EXPECT_FALSE(album.LastStatus().Failed());
    TakeMessages();
}

// Where a call failed: what its status tells of the file, the call and the
// system's error, for each place a failure is found.
enum class SystemError { None, Some, Unasked };

struct WhereCase {
    const char* Name;
    // The failing call, made on an album opened from a sound fixture.
    std::function<void(OpenedAlbum&)> Act;
    Failure What;
    Call Failing;
    // The file named, in the album's folder.
    const char* File;
    SystemError Error;
};

class StatusWhere : public testing::TestWithParam<WhereCase> {};

TEST_P(StatusWhere, NamesTheFileTheCallAndTheSystemError) {
    const WhereCase& c = GetParam();
    OpenedAlbum opened(BuildAlbum(FullAlbum(2, 3)).Bytes);
    ASSERT_TRUE(opened.Result);
    c.Act(opened);
    FailFolderFlush(0);
    TakeMessages();
    const TAlbumStatus& status = opened.Album.LastStatus();
    EXPECT_EQ(status.What, c.What);
    EXPECT_EQ(status.Failing, c.Failing);
    EXPECT_EQ(status.File, opened.Dir.Path(c.File));
    if (c.Error != SystemError::Unasked) {
        EXPECT_EQ(status.SystemError != 0, c.Error == SystemError::Some) << status.SystemError;
    }
    EXPECT_NE(status.Where().find(std::string(opened.Dir.Path(c.File))), std::string::npos) << status.Where();
}

void OpenMissing(OpenedAlbum& a) { a.Album.OpenAlbum(a.Dir.Path("missing.vab")); }

void OpenJunk(OpenedAlbum& a) {
    a.Dir.Write("junk.vab", "not an album at all");
    a.Album.OpenAlbum(a.Dir.Path("junk.vab"));
}

// A copy of the album cut inside page 3's record.
void ReadCutPage(OpenedAlbum& a) {
    const std::string bytes = a.Dir.Read("album.vab");
    a.Dir.Write("cut.vab", bytes.substr(0, bytes.size() - 4));
    ASSERT_TRUE(a.Album.OpenAlbum(a.Dir.Path("cut.vab")));
    a.Album.ReadPage(3);
}

// The album's stream swapped for one that may only append: every read of it fails.
void ReadUnreadable(OpenedAlbum& a) {
    std::FILE* appending = std::fopen(std::string(a.Path).c_str(), "ab");
    std::fclose(a.Album.AlbumFile);
    a.Album.AlbumFile = appending;
    a.Album.ReadPage(1);
}

void SaveIntoMissingFolder(OpenedAlbum& a) { a.Album.SaveAlbum(a.Path, a.Dir.Path("no-folder/other.vab")); }

void SaveFailingFlush(OpenedAlbum& a, int nth) {
    FailFolderFlush(nth);
    a.Album.SaveAlbum(a.Path, a.Path);
}

// A folder at the backup's second name, which a save never removes.
void SaveBesideFolder(OpenedAlbum& a) {
    std::filesystem::create_directory(a.Dir.Root / "album.bab.new");
    a.Album.SaveAlbum(a.Path, a.Path);
}

INSTANTIATE_TEST_SUITE_P(
    Places, StatusWhere,
    testing::Values(
        WhereCase{"OpenOfAMissingFile", OpenMissing, Failure::NotOpened, Call::Open, "missing.vab", SystemError::Some},
        WhereCase{"SignatureNoAlbums", OpenJunk, Failure::NotAnAlbum, Call::None, "junk.vab", SystemError::None},
        WhereCase{"FileCutInsideAPage", ReadCutPage, Failure::FileEnds, Call::None, "cut.vab", SystemError::None},
        WhereCase{"ReadThatFails", ReadUnreadable, Failure::FileEnds, Call::Read, "album.vab", SystemError::Some},
        WhereCase{"NewFileInAMissingFolder", SaveIntoMissingFolder, Failure::SaveFailed, Call::Create,
                  "no-folder/other.vab.new", SystemError::Some},
        WhereCase{"FolderFlushBeforeTheRename", [](OpenedAlbum& a) { SaveFailingFlush(a, 1); }, Failure::SaveFailed,
                  Call::FlushFolder, "album.vab", SystemError::None},
        WhereCase{"FolderFlushAfterTheRename", [](OpenedAlbum& a) { SaveFailingFlush(a, 2); }, Failure::SavedUnflushed,
                  Call::FlushFolder, "album.vab", SystemError::None},
        WhereCase{"FolderAtTheBackupsSecondName", SaveBesideFolder, Failure::BackupFailed, Call::Remove,
                  "album.bab.new", SystemError::Unasked}),
    [](const testing::TestParamInfo<WhereCase>& param) { return std::string(param.param.Name); });

// Damage found in bytes read whole is no failed call: its words name the file alone.
TEST(StatusWhere, NothingFailedSaysNothing) {
    EXPECT_EQ(TAlbumStatus{}.Where(), "");
    TAlbumStatus damaged{Failure::TextLength, 12, -5, "a.vab"};
    EXPECT_EQ(damaged.Where(), "in a.vab");
    damaged.CallFailed(Call::Rename, "b.vab", 5);
    damaged.CallFailed(Call::Remove, "c.vab", 2);
    EXPECT_EQ(damaged.Where(), "rename of b.vab failed, system error 5");
}

} // namespace
