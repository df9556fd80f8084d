// The salvage's folder flush after OUT takes its name made to fail: OUT
// stays, as after a save whose last flush fails, and the run says so.
#include <gtest/gtest.h>

#include "FlushFolderDouble.h"
#include "TempDir.h"
#include "VabinfoTesting.h"

namespace {

TEST(SalvageFlushFailure, OutStaysAndTheRunFails) {
    TempDir dir;
    const std::string album = BuildAlbum(WorkedExample()).Bytes;
    dir.Write("damaged.vab", album);
    FailFolderFlush(1);
    const VabinfoRun run = RunVabinfoOn({"--salvage", dir.Path("damaged.vab"), dir.Path("out.vab")});
    EXPECT_EQ(FolderFlushes(), 1);
    FailFolderFlush(0);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(dir.Read("out.vab"), BuildAlbum(SavedForm(WorkedExample())).Bytes);
    EXPECT_FALSE(dir.Exists("out.vab.new"));
    EXPECT_EQ(run.Err, "vabinfo: " + dir.Path("out.vab") + " made from " + dir.Path("damaged.vab") +
                           ", but its folder cannot be flushed, so the name " + dir.Path("out.vab") +
                           " may not last\n");
    EXPECT_NE(run.Out.find("1 page in " + dir.Path("out.vab") + " made, but its folder cannot be flushed"),
              std::string::npos);
}

} // namespace
