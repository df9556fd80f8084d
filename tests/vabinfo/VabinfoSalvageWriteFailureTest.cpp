// Real write failures of the salvage: it runs in a child process whose files
// may not grow past a limit, and either makes OUT whole or leaves nothing at
// OUT or beside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "AlbumTesting.h"
#include "TempDir.h"
#include "VabinfoTesting.h"

namespace {

int SalvageWithFileSizeLimit(const TempDir& dir, rlim_t limit) {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        _exit(RunVabinfoOn({"--salvage", dir.Path("damaged.vab"), dir.Path("out.vab")}).Status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SalvageWriteFailure, MakesOutWholeOrLeavesNothing) {
    TempDir dir;
    const std::string album = BuildAlbum(FullAlbum(2, 40)).Bytes;
    dir.Write("damaged.vab", album.substr(0, album.size() - 100));
    ASSERT_EQ(SalvageWithFileSizeLimit(dir, RLIM_INFINITY), 1);
    const std::string whole = dir.Read("out.vab");
    std::filesystem::remove(dir.Root / "out.vab");
    for (const std::size_t limit : {std::size_t{0}, std::size_t{100}, whole.size() / 2, whole.size() - 1}) {
        EXPECT_EQ(SalvageWithFileSizeLimit(dir, limit), 2) << limit;
        EXPECT_FALSE(dir.Exists("out.vab")) << limit;
        EXPECT_FALSE(dir.Exists("out.vab.new")) << limit;
    }
    EXPECT_EQ(SalvageWithFileSizeLimit(dir, whole.size()), 1);
    EXPECT_EQ(dir.Read("out.vab"), whole);
}

} // namespace
