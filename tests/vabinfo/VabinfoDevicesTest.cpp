// Names of devices, under Windows: their attributes are a plain file's, and
// a read of COM1 would wait. A regression that waits is ended by the
// watchdog instead of holding up the suite.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "TempDir.h"
#include "Vabinfo.h"
#include "VabinfoTesting.h"

namespace {

VabinfoRun RunWithinTenSeconds(const std::vector<std::string>& args) {
    std::atomic<bool> done{false};
    std::thread watchdog([&done] {
        for (int waited = 0; waited < 100 && !done; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            std::fputs("vabinfo waited on a device for ten seconds\n", stderr);
            std::_Exit(3);
        }
    });
    const VabinfoRun run = RunVabinfoOn(args);
    done = true;
    watchdog.join();
    return run;
}

TEST(VabinfoDevices, AreRefusedWithoutWaiting) {
    TempDir dir;
    for (const char* device : {"NUL", "COM1", "\\\\.\\NUL"}) {
        const VabinfoRun run = RunWithinTenSeconds({"--check", device});
        EXPECT_EQ(run.Status, ExitUnusable) << device;
        EXPECT_EQ(run.Err, "vabinfo: " + std::string(device) + " is not a regular file\n");
        EXPECT_EQ(run.Out, "");
    }
}

} // namespace
