// What a failed call came to reaches the caller: a file that does not open
// is told from one that is no album, a damaged page from a missing one, and
// a failed save from one that read a damaged page; a call that succeeds
// leaves no failure behind.
#include <gtest/gtest.h>

#include "AlbumTesting.h"
#include "RecordedMessages.h"

namespace {

using Failure = TAlbumStatus::Failure;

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

} // namespace
