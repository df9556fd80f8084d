// A folder flush of an in-place save made to fail: the one between the
// backup's rename and the album's, then the last one after the album's.
#include <gtest/gtest.h>

#include "AlbumTesting.h"
#include "CaseName.h"
#include "FlushFolderDouble.h"
#include "RecordedMessages.h"

namespace {

struct FailingFlush {
    const char* Name;
    // 1 before the album's rename, 2 after it.
    int Flush;
};

class FolderFlushThatFails : public testing::TestWithParam<FailingFlush> {};

// Before the album's rename, the backup's name may not have reached the
// disk: the album is not renamed and stays as it was, in the file and in
// memory. After it, the album's new name may not last: the user is told, and
// the album is the new file, as after a save that succeeded.
TEST_P(FolderFlushThatFails, IsReportedByASaveInPlace) {
    const int failing = GetParam().Flush;
    const bool renamed = failing == 2;
    const FixtureAlbum a = FullAlbum(1, 3);
    const std::string original = BuildAlbum(a).Bytes;
    OpenedAlbum opened(original);
    ASSERT_TRUE(opened.Result);
    TAlbumDef& album = opened.Album;
    const auto version = album.FileVersion;
    FailFolderFlush(failing);
    EXPECT_FALSE(album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_EQ(FolderFlushes(), failing);
    FailFolderFlush(0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{" Album Save failure!"});
    EXPECT_EQ(opened.Dir.Read("album.vab"), renamed ? BuildAlbum(SavedForm(a)).Bytes : original);
    EXPECT_EQ(opened.Dir.Read("album.bab"), original);
    EXPECT_FALSE(opened.Dir.Exists("album.vab.new"));
    EXPECT_FALSE(opened.Dir.Exists("album.bab.new"));
    EXPECT_EQ(album.FileVersion, renamed ? album.CurrentVersion : version);
    ASSERT_NE(album.AlbumFile, nullptr);
    OpenedAlbum unsaved(original);
    EXPECT_EQ(ReadAllPages(album), renamed ? DescribeAll(SavedForm(a).Pages) : ReadAllPages(unsaved.Album));
}

// A save to another path takes the same two flushes: before its rename the
// file at the target stays as it was, after it the target is the new album
// and the user is told.
TEST_P(FolderFlushThatFails, IsReportedByASaveToAnotherPath) {
    const int failing = GetParam().Flush;
    const FixtureAlbum a = FullAlbum(1, 3);
    const std::string original = BuildAlbum(a).Bytes;
    OpenedAlbum opened(original);
    ASSERT_TRUE(opened.Result);
    opened.Dir.Write("other.vab", "a file that lay at the target");
    FailFolderFlush(failing);
    EXPECT_FALSE(opened.Album.SaveAlbum(opened.Path, opened.Dir.Path("other.vab")));
    EXPECT_EQ(FolderFlushes(), failing);
    FailFolderFlush(0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{" Album Save failure!"});
    EXPECT_EQ(opened.Dir.Read("other.vab"),
              failing == 2 ? BuildAlbum(SavedForm(a)).Bytes : "a file that lay at the target");
    EXPECT_EQ(opened.Dir.Read("album.vab"), original);
    EXPECT_FALSE(opened.Dir.Exists("other.vab.new"));
    EXPECT_EQ(opened.Album.FileName, failing == 2 ? opened.Dir.Path("other.vab") : opened.Path);
}

INSTANTIATE_TEST_SUITE_P(SaveAlbum, FolderFlushThatFails,
                         testing::Values(FailingFlush{"before the album's rename", 1},
                                         FailingFlush{"after the album's rename", 2}),
                         CaseName());

} // namespace
