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

} // namespace
