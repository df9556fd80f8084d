// A folder flush of an in-place save made to fail: the one between the
// backup's rename and the album's, then the last one after the album's.
#include <gtest/gtest.h>

#include "AlbumTesting.h"
#include "FlushFolderDouble.h"
#include "RecordedMessages.h"

namespace {

// The backup's name may not have reached the disk: the album is not renamed
// and stays as it was, in the file and in memory.
TEST(SaveAlbum, AFolderFlushThatFailsBeforeTheAlbumsRenameFailsTheSave) {
    const FixtureAlbum a = FullAlbum(1, 3);
    const std::string original = BuildAlbum(a).Bytes;
    OpenedAlbum opened(original);
    ASSERT_TRUE(opened.Result);
    TAlbumDef& album = opened.Album;
    const auto version = album.FileVersion;
    FailFolderFlush(1);
    EXPECT_FALSE(album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_EQ(FolderFlushes(), 1);
    FailFolderFlush(0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{" Album Save failure!"});
    EXPECT_EQ(opened.Dir.Read("album.vab"), original);
    EXPECT_EQ(opened.Dir.Read("album.bab"), original);
    EXPECT_FALSE(opened.Dir.Exists("album.vab.new"));
    EXPECT_FALSE(opened.Dir.Exists("album.bab.new"));
    EXPECT_EQ(album.FileVersion, version);
    OpenedAlbum unsaved(original);
    EXPECT_EQ(ReadAllPages(album), ReadAllPages(unsaved.Album));
}

// The album's new name is in place but may not last: the user is told, and
// the album is the new file, as after a save that succeeded.
TEST(SaveAlbum, AFolderFlushThatFailsAfterTheAlbumsRenameIsReported) {
    const FixtureAlbum a = FullAlbum(1, 3);
    const std::string original = BuildAlbum(a).Bytes;
    OpenedAlbum opened(original);
    ASSERT_TRUE(opened.Result);
    TAlbumDef& album = opened.Album;
    FailFolderFlush(2);
    EXPECT_FALSE(album.SaveAlbum(opened.Path, opened.Path));
    EXPECT_EQ(FolderFlushes(), 2);
    FailFolderFlush(0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{" Album Save failure!"});
    EXPECT_EQ(opened.Dir.Read("album.vab"), BuildAlbum(SavedForm(a)).Bytes);
    EXPECT_EQ(opened.Dir.Read("album.bab"), original);
    EXPECT_FALSE(opened.Dir.Exists("album.vab.new"));
    EXPECT_EQ(album.FileVersion, album.CurrentVersion);
    EXPECT_NE(album.AlbumFile, nullptr);
    EXPECT_EQ(ReadAllPages(album), DescribeAll(SavedForm(a).Pages));
}

} // namespace
