// Names of what is not a regular file, natively: refused at once. A
// regression that waits on one is ended by the alarm instead of holding up
// the suite.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempDir.h"
#include "Vabinfo.h"
#include "VabinfoTesting.h"

namespace {

TEST(VabinfoSpecialFiles, AreRefusedWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.Path("f.vab");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct Case {
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {{"--check", fifo}, "vabinfo: " + fifo + " is not a regular file\n"},
        {{fifo}, "vabinfo: " + fifo + " is not a regular file\n"},
        {{"--json", "/dev/null"}, "vabinfo: /dev/null is not a regular file\n"},
        {{"--check", "/dev/zero"}, "vabinfo: /dev/zero is not a regular file\n"},
        {{"--check", "/tmp"}, "vabinfo: /tmp is a folder\n"},
    };
    for (const Case& c : cases) {
        alarm(10);
        const VabinfoRun run = RunVabinfoOn(c.Args);
        alarm(0);
        EXPECT_EQ(run.Status, ExitUnusable) << c.Err;
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(run.Out, "");
    }
}

} // namespace
