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

// FIFO stands for a FIFO's name in the test's folder.
struct SpecialCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Told;
};

class VabinfoSpecialFile : public testing::TestWithParam<SpecialCase> {};

TEST_P(VabinfoSpecialFile, IsRefusedWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.Path("f.vab");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().Args)
        args.push_back(arg == "FIFO" ? fifo : arg);
    alarm(10);
    const VabinfoRun run = RunVabinfoOn(args);
    alarm(0);
    EXPECT_EQ(run.Status, ExitUnusable);
    EXPECT_EQ(run.Err, "vabinfo: " + args.back() + GetParam().Told);
    EXPECT_EQ(run.Out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, VabinfoSpecialFile,
    testing::Values(SpecialCase{"fifo checked", {"--check", "FIFO"}, " is not a regular file\n"},
                    SpecialCase{"fifo shown", {"FIFO"}, " is not a regular file\n"},
                    SpecialCase{"null device", {"--json", "/dev/null"}, " is not a regular file\n"},
                    SpecialCase{"zero device", {"--check", "/dev/zero"}, " is not a regular file\n"},
                    SpecialCase{"folder", {"--check", "/tmp"}, " is a folder\n"}),
    CaseName());

} // namespace
