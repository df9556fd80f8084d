// The last step of a save, reopening the saved file, made to fail.
#include <gtest/gtest.h>

#include "AlbumTesting.h"
#include "OpenFileDouble.h"
#include "RecordedMessages.h"

namespace {

// The finished file is the album now: it is kept, with the backup, and the
// album names it, though it is not open.
TEST(SaveAlbum, ASavedFileThatCannotBeReopenedIsKept) {
    const FixtureAlbum a = FullAlbum(1, 3);
    const std::string original = BuildAlbum(a).Bytes;
    OpenedAlbum opened(original);
    ASSERT_TRUE(opened.Result);
    TAlbumDef& album = opened.Album;
    RefuseOpening(opened.Path, "r+b");
    EXPECT_FALSE(album.SaveAlbum(opened.Path, opened.Path));
    RefuseNothing();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{" Album Save failure!"});
    EXPECT_EQ(opened.Dir.Read("album.vab"), BuildAlbum(SavedForm(a)).Bytes);
    EXPECT_EQ(opened.Dir.Read("album.bab"), original);
    EXPECT_FALSE(opened.Dir.Exists("album.vab.new"));
    EXPECT_EQ(album.FileName, opened.Path);
    EXPECT_EQ(album.FileVersion, album.CurrentVersion);
    EXPECT_EQ(album.AlbumFile, nullptr);
    EXPECT_EQ(album.SaveFile, nullptr);
    EXPECT_FALSE(album.ReadPage(1));
}

} // namespace
