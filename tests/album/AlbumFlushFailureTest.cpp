// A folder flush of an in-place save made to fail: the one between the
// backup's rename and the album's, then the last one after the album's.
#include <gtest/gtest.h>

#include "AlbumTesting.h"
#include "FlushFolderDouble.h"
#include "RecordedMessages.h"

namespace {

// Before the album's rename, the backup's name may not have reached the
// disk: the album is not renamed and stays as it was, in the file and in
// memory. After it, the album's new name may not last: the user is told, and
// the album is the new file, as after a save that succeeded.
TEST(SaveAlbum, AFolderFlushThatFailsIsReported) {
    struct Case {
        int FailingFlush;
        bool Renamed;
    };
    const FixtureAlbum a = FullAlbum(1, 3);
    const std::string original = BuildAlbum(a).Bytes;
    for (const Case& c : {Case{1, false}, Case{2, true}}) {
        OpenedAlbum opened(original);
        ASSERT_TRUE(opened.Result);
        TAlbumDef& album = opened.Album;
        const auto version = album.FileVersion;
        FailFolderFlush(c.FailingFlush);
        EXPECT_FALSE(album.SaveAlbum(opened.Path, opened.Path));
        EXPECT_EQ(FolderFlushes(), c.FailingFlush);
        FailFolderFlush(0);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{" Album Save failure!"});
        EXPECT_EQ(opened.Dir.Read("album.vab"), c.Renamed ? BuildAlbum(SavedForm(a)).Bytes : original);
        EXPECT_EQ(opened.Dir.Read("album.bab"), original);
        EXPECT_FALSE(opened.Dir.Exists("album.vab.new"));
        EXPECT_FALSE(opened.Dir.Exists("album.bab.new"));
        EXPECT_EQ(album.FileVersion, c.Renamed ? album.CurrentVersion : version);
        ASSERT_NE(album.AlbumFile, nullptr);
        OpenedAlbum unsaved(original);
        EXPECT_EQ(ReadAllPages(album), c.Renamed ? DescribeAll(SavedForm(a).Pages) : ReadAllPages(unsaved.Album));
    }
}

// A save to another path takes the same two flushes: before its rename the
// file at the target stays as it was, after it the target is the new album
// and the user is told.
TEST(SaveAlbum, AFolderFlushThatFailsInASaveToAnotherPathIsReported) {
    const FixtureAlbum a = FullAlbum(1, 3);
    const std::string original = BuildAlbum(a).Bytes;
    for (const int failing : {1, 2}) {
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
}

} // namespace
