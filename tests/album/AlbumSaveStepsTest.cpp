// The save's steps that make files: what each made is gone unless the step
// that puts it in place ran, an exception on the way included.
#include <gtest/gtest.h>

#include <stdexcept>

#include "AlbumFileWriter.h"
#include "AlbumSaveSteps.h"
#include "TempDir.h"

namespace {

TEST(NewFile, RemovedUnlessCommittedOrKept) {
    const struct {
        const char* Name;
        bool Elsewhere, Finish, Commit, Keep;
        bool NewLeft, AlbumIsNew;
    } cases[] = {
        {"made, then dropped", false, false, false, false, false, false},
        {"finished, then dropped", false, true, false, false, false, false},
        {"committed over the album", false, true, true, false, false, true},
        {"another path, dropped", true, true, false, false, false, false},
        {"another path, kept", true, true, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        dir.Write("album.vab", "old");
        // What a killed save left at the name does not stop it being made.
        dir.Write("album.vab.new", "leftover");
        std::FILE* stream = nullptr;
        {
            TNewFile file(stream, dir.Path("album.vab.new"));
            ASSERT_TRUE(c.Elsewhere ? file.Open() : file.Make());
            TAlbumFileWriter writer;
            writer.AttachBuffered(stream);
            ASSERT_TRUE(writer.Put("new", 3));
            if (c.Finish) {
                ASSERT_TRUE(file.Finish(writer));
                EXPECT_EQ(stream, nullptr);
            }
            if (c.Commit) {
                ASSERT_TRUE(file.CommitOver(dir.Path("album.vab")));
            }
            if (c.Keep)
                file.Keep();
        }
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(dir.Exists("album.vab.new"), c.NewLeft);
        EXPECT_EQ(dir.Read("album.vab"), c.AlbumIsNew ? "new" : "old");
    }
}

TEST(NewFile, AnExceptionOnTheWayRemovesIt) {
    TempDir dir;
    std::FILE* stream = nullptr;
    try {
        TNewFile file(stream, dir.Path("album.vab.new"));
        ASSERT_TRUE(file.Make());
        throw std::runtime_error("out of memory");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(dir.Exists("album.vab.new"));
}

TEST(BackupName, RemovedUnlessRenamedIntoPlace) {
    for (const bool place : {false, true}) {
        SCOPED_TRACE(place);
        TempDir dir;
        dir.Write("album.vab", "album");
        dir.Write("album.bab", "older backup");
        {
            TBackupName second(dir.Path("album.bab.new"));
            ASSERT_TRUE(second.Make(dir.Path("album.vab")));
            EXPECT_EQ(dir.Read("album.bab.new"), "album");
            if (place) {
                ASSERT_TRUE(second.PlaceAt(dir.Path("album.bab")));
            }
        }
        EXPECT_FALSE(dir.Exists("album.bab.new"));
        EXPECT_EQ(dir.Read("album.bab"), place ? "album" : "older backup");
        EXPECT_EQ(dir.Read("album.vab"), "album");
    }
}

} // namespace
