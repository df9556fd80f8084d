// The save's steps that make files: what each made is gone unless the step
// that puts it in place ran, an exception on the way included.
#include <gtest/gtest.h>

#include <stdexcept>

#include "AlbumFileWriter.h"
#include "AlbumSaveSteps.h"
#include "CaseName.h"
#include "TempDir.h"

namespace {

struct NewFileCase {
    const char* Name;
    // Commit needs Finish first, so no row sets Commit alone.
    bool Finish, Commit;
    bool AlbumIsNew;
};

class NewFileUndo : public testing::TestWithParam<NewFileCase> {};

TEST_P(NewFileUndo, RemovedUnlessCommitted) {
    const NewFileCase& c = GetParam();
    TempDir dir;
    dir.Write("album.vab", "old");
    // What a killed save left at the name does not stop it being made.
    dir.Write("album.vab.new", "leftover");
    std::FILE* stream = nullptr;
    {
        // The inner block ends the life of file before the checks, since its destructor is what
        // removes the uncommitted file. status is declared first, so it outlives file.
        TAlbumStatus status;
        // stream is bound here and opened by Make, so the writer can attach only after that; it is
        // null again once closed.
        TNewFile file(stream, dir.Path("album.vab.new"), status);
        ASSERT_TRUE(file.Make());
        TAlbumFileWriter writer;
        writer.AttachBuffered(stream);
        ASSERT_TRUE(writer.Put("new", 3));
        if (c.Finish) {
            // Finish closes the stream before the rename, so that CommitOver puts a complete file
            // at the album's name.
            ASSERT_TRUE(file.Finish(writer));
            EXPECT_EQ(stream, nullptr);
        }
        if (c.Commit) {
            ASSERT_TRUE(file.CommitOver(dir.Path("album.vab")));
        }
    }
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(dir.Exists("album.vab.new"));
    EXPECT_EQ(dir.Read("album.vab"), c.AlbumIsNew ? "new" : "old");
}

INSTANTIATE_TEST_SUITE_P(Steps, NewFileUndo,
                         testing::Values(NewFileCase{"MadeThenDropped", false, false, false},
                                         NewFileCase{"FinishedThenDropped", true, false, false},
                                         NewFileCase{"CommittedOverTheAlbum", true, true, true}),
                         [](const testing::TestParamInfo<NewFileCase>& param) { return param.param.Name; });

TEST(NewFile, AnExceptionOnTheWayRemovesIt) {
    TempDir dir;
    std::FILE* stream = nullptr;
    try {
        TAlbumStatus status;
        TNewFile file(stream, dir.Path("album.vab.new"), status);
        ASSERT_TRUE(file.Make());
        // Thrown with the stream still open: unwinding runs the destructor of file, which has to
        // close the stream and delete the file. dir lies outside the try block and so still exists
        // for the checks.
        throw std::runtime_error("out of memory");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(dir.Exists("album.vab.new"));
}

struct BackupNameEnd {
    const char* Name;
    bool Place;
};

class BackupName : public testing::TestWithParam<BackupNameEnd> {};

TEST_P(BackupName, RemovedUnlessRenamedIntoPlace) {
    const bool place = GetParam().Place;
    TempDir dir;
    dir.Write("album.vab", "album");
    dir.Write("album.bab", "older backup");
    {
        TAlbumStatus status;
        TBackupName second(dir.Path("album.bab.new"), status);
        // Make gives the album's contents a second name and leaves album.vab in place, so the
        // album stays at its path whether or not the backup is completed.
        ASSERT_TRUE(second.Make(dir.Path("album.vab")));
        EXPECT_EQ(dir.Read("album.bab.new"), "album");
        if (place) {
            ASSERT_TRUE(second.PlaceAt(dir.Path("album.bab")));
        }
    }
    EXPECT_FALSE(dir.Exists("album.bab.new"));
    // The old backup lasts until PlaceAt renames over it; if second is dropped before that, the
    // old contents are still there.
    EXPECT_EQ(dir.Read("album.bab"), place ? "album" : "older backup");
    EXPECT_EQ(dir.Read("album.vab"), "album");
}

INSTANTIATE_TEST_SUITE_P(Steps, BackupName,
                         testing::Values(BackupNameEnd{"dropped", false}, BackupNameEnd{"renamed into place", true}),
                         CaseName());

} // namespace
