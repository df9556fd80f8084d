// Which failures of a file call another program's hold explains, and the
// schedule of the tries again, with a clock that only moves when it sleeps.
#include <gtest/gtest.h>

#include <vector>

#include "MomentaryHold.h"

namespace {

// Checks the retrying of file calls in two layers. The rule table goes straight to HoldMayPass,
// with no clock involved. The other tests run TryWhileHeld on calls built by HeldUntil, under a
// THoldAllowance made from a FakeClock: each sleep moves that clock, which the next try reads to
// decide whether the hold is over. An allowance must therefore be in scope before the call starts,
// and the recorded sleeps are the exact schedule.
constexpr std::uint32_t Plain = 0x20u; // FILE_ATTRIBUTE_ARCHIVE
constexpr std::uint32_t FileNotFound = 2;
constexpr std::uint32_t FileExists = 80;
constexpr std::uint32_t DiskFull = 112;

struct RuleCase {
    const char* Name;
    TFileCallFailure Failure;
    bool TryAgain;
};

// Built by hand, since this case is marked by a flag and not by an error code or attributes.
TFileCallFailure StillThere() {
    TFileCallFailure failure{FileCall::Remove};
    failure.StillThereAfterRemoval = true;
    return failure;
}

// A sharing violation is worth another try for each kind of call listed here, but access denied
// only for a rename whose attributes are known and show no read-only file, folder or link.
// Attributes of 0 are not the same as none given: the first is tried again, the second is not.
const RuleCase Rules[] = {
    {"an open that the holder's sharing refuses", FailedCall(FileCall::Open, HeldErrorSharingViolation), true},
    {"an open of a locked range", FailedCall(FileCall::Open, HeldErrorLockViolation), true},
    {"an open without the rights", FailedCall(FileCall::Open, HeldErrorAccessDenied), false},
    {"an open of a missing file", FailedCall(FileCall::Open, FileNotFound), false},
    {"a rename of a held source", FailedCall(FileCall::Rename, HeldErrorSharingViolation, Plain), true},
    {"a rename over a held plain file", FailedCall(FileCall::Rename, HeldErrorAccessDenied, Plain), true},
    {"a rename over a held file without attributes", FailedCall(FileCall::Rename, HeldErrorAccessDenied, 0), true},
    {"a rename over a read-only file", FailedCall(FileCall::Rename, HeldErrorAccessDenied, Plain | ReadOnlyAttribute),
     false},
    {"a rename over a folder", FailedCall(FileCall::Rename, HeldErrorAccessDenied, FolderAttribute), false},
    {"a rename over a link", FailedCall(FileCall::Rename, HeldErrorAccessDenied, Plain | ReparsePointAttribute), false},
    {"a rename denied where nothing lies", FailedCall(FileCall::Rename, HeldErrorAccessDenied), false},
    {"a rename that reported success and left its source", FailedCall(FileCall::Rename, 0, Plain), false},
    {"a rename onto a full disk", FailedCall(FileCall::Rename, DiskFull, Plain), false},
    {"a name still there after our removal", StillThere(), true},
    {"a removal that the holder's sharing refuses", FailedCall(FileCall::Remove, HeldErrorSharingViolation), true},
    {"a removal refused by a check of ours", FailedCall(FileCall::Remove, 0), false},
    {"a removal denied", FailedCall(FileCall::Remove, HeldErrorAccessDenied, Plain), false},
    {"a create at a name that exists", FailedCall(FileCall::Create, FileExists), false},
    {"a create that the holder's sharing refuses", FailedCall(FileCall::Create, HeldErrorSharingViolation), true},
    {"a create denied", FailedCall(FileCall::Create, HeldErrorAccessDenied, Plain), false},
    {"the album's rename check, held", FailedCall(FileCall::RenameCheck, HeldErrorSharingViolation), true},
    {"the album's rename check, denied", FailedCall(FileCall::RenameCheck, HeldErrorAccessDenied, Plain), false},
    {"a folder flush, held", FailedCall(FileCall::FlushFolder, HeldErrorSharingViolation), true},
    {"a folder flush, denied", FailedCall(FileCall::FlushFolder, HeldErrorAccessDenied, Plain), false},
};

TEST(MomentaryHoldTest, OnlyAHoldThatMayPassIsTriedAgain) {
    for (const RuleCase& c : Rules)
        EXPECT_EQ(HoldMayPass(c.Failure), c.TryAgain) << c.Name;
}

// A clock that moves only when it sleeps, a try costing it nothing.
struct FakeClock {
    // Starts away from zero, so that a clock reading mistaken for elapsed time gives wrong waits.
    std::int64_t Now = 1000;
    std::vector<std::int64_t> Sleeps;

    // The functions keep a pointer to this object, so it must be declared before the allowance
    // that uses them and must not move.
    THoldClock Clock() {
        return {[this] { return Now; },
                [this](std::int64_t milliseconds) {
                    Sleeps.push_back(milliseconds);
                    Now += milliseconds;
                }};
    }
};

// A call held until the clock reaches `until`, then done; or one that fails with `failure` every time.
TFileCallTry HeldUntil(const FakeClock& clock, std::int64_t until, int& tries,
                       TFileCallFailure failure = FailedCall(FileCall::Rename, HeldErrorSharingViolation)) {
    // The clock is held by reference so that each try sees the sleeps made since the last one; the
    // counter is too, and both must outlive the call.
    return [&clock, until, &tries, failure]() -> std::optional<TFileCallFailure> {
        ++tries;
        if (clock.Now >= until)
            return std::nullopt;
        return failure;
    };
}

// The doubling waits add up to 310 ms and the six of 250 to 1500, so the last is cut to 190 to end
// at exactly 2000.
const std::vector<std::int64_t> WaitsOfTwoSeconds = {10, 20, 40, 80, 160, 250, 250, 250, 250, 250, 250, 190};

TEST(MomentaryHoldTest, WaitsDoubleUpToAQuarterSecondForTwoSeconds) {
    struct Case {
        const char* Name;
        std::int64_t HeldFor;
        bool Done;
        std::vector<std::int64_t> Waits;
    };
    // A hold of 25 ms is tried at 0, 10 and 30 ms and ends on the third try. One of 2000 ms is
    // still done, because a last try follows the last wait.
    const Case cases[] = {
        {"not held", 0, true, {}},
        {"held for a moment", 25, true, {10, 20}},
        {"held for a second", 1000, true, {10, 20, 40, 80, 160, 250, 250, 250}},
        {"held for two seconds", 2000, true, WaitsOfTwoSeconds},
        {"held for good", 1 << 30, false, WaitsOfTwoSeconds},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        // Never passed on: TryWhileHeld finds it through the scope, so it needs a name to live
        // until the end of the round.
        const THoldAllowance allowance(clock.Clock());
        int tries = 0;
        EXPECT_EQ(TryWhileHeld(HeldUntil(clock, clock.Now + c.HeldFor, tries)), c.Done) << c.Name;
        EXPECT_EQ(clock.Sleeps, c.Waits) << c.Name;
        // One try comes before the first wait and one after each, so twelve waits make 13 tries.
        EXPECT_EQ(tries, static_cast<int>(c.Waits.size()) + 1) << c.Name;
        // The 1000 is the clock's starting value; only time slept is taken off the allowance.
        EXPECT_EQ(allowance.LeftMilliseconds, SaveHoldMilliseconds - (clock.Now - 1000)) << c.Name;
    }
}

TEST(MomentaryHoldTest, ALastingCauseFailsAtOnce) {
    FakeClock clock;
    const THoldAllowance allowance(clock.Clock());
    int tries = 0;
    // Access denied without attributes is a failure that HoldMayPass turns down, so no wait is
    // made although the allowance is full.
    EXPECT_FALSE(TryWhileHeld(HeldUntil(clock, 1 << 30, tries, FailedCall(FileCall::Rename, HeldErrorAccessDenied))));
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(clock.Sleeps.empty());
}

// Held calls one after another draw on one allowance of 5 s, which an
// allowance made inside it shares; the last call gets what is left.
TEST(MomentaryHoldTest, ASaveWaitsFiveSecondsInAll) {
    FakeClock clock;
    const THoldAllowance run(clock.Clock());
    // Made without a clock, so it joins the allowance around it and the outer one stays in scope.
    const THoldAllowance save;
    EXPECT_EQ(THoldAllowance::InScope(), &run);
    int tries = 0;
    std::vector<std::int64_t> waits;
    // Each call uses up its own two seconds, which leaves 1000 of the 5000 ms for the third.
    for (int call = 0; call < 2; ++call) {
        EXPECT_FALSE(TryWhileHeld(HeldUntil(clock, 1 << 30, tries)));
        EXPECT_EQ(clock.Sleeps, WaitsOfTwoSeconds);
        clock.Sleeps.clear();
    }
    EXPECT_FALSE(TryWhileHeld(HeldUntil(clock, 1 << 30, tries)));
    // 310 ms of doubling waits and two of 250 make 810, so the last is cut to the 190 that remain.
    const std::vector<std::int64_t> rest = {10, 20, 40, 80, 160, 250, 250, 190};
    EXPECT_EQ(clock.Sleeps, rest);
    EXPECT_EQ(run.LeftMilliseconds, 0);
    // Spent: a call held now fails after its one try.
    clock.Sleeps.clear();
    tries = 0;
    EXPECT_FALSE(TryWhileHeld(HeldUntil(clock, 1 << 30, tries)));
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(clock.Sleeps.empty());
}

// An allowance on a clock of its own inside another is the one its calls
// wait by, not dropped for the outer one, which is in scope again after it.
TEST(MomentaryHoldTest, AnInnerAllowanceOnItsOwnClockIsUsed) {
    FakeClock outerClock;
    const THoldAllowance outer(outerClock.Clock());
    {
        // Declared before its allowance, so it is destroyed after it.
        FakeClock innerClock;
        const THoldAllowance inner(innerClock.Clock());
        EXPECT_EQ(THoldAllowance::InScope(), &inner);
        int tries = 0;
        EXPECT_FALSE(TryWhileHeld(HeldUntil(innerClock, 1 << 30, tries)));
        EXPECT_EQ(innerClock.Sleeps, WaitsOfTwoSeconds);
        EXPECT_TRUE(outerClock.Sleeps.empty());
        // Time slept on the inner clock is not charged to the outer allowance.
        EXPECT_EQ(outer.LeftMilliseconds, SaveHoldMilliseconds);
    }
    EXPECT_EQ(THoldAllowance::InScope(), &outer);
}

TEST(MomentaryHoldTest, EachAllowanceOutsideAnotherStartsAfresh) {
    for (int save = 0; save < 2; ++save) {
        FakeClock clock;
        const THoldAllowance allowance(clock.Clock());
        int tries = 0;
        EXPECT_FALSE(TryWhileHeld(HeldUntil(clock, 1 << 30, tries)));
        // The second round would show shorter waits if the first one's spending carried over.
        EXPECT_EQ(clock.Sleeps, WaitsOfTwoSeconds) << save;
    }
    // Each allowance takes itself out of scope when its round ends, leaving none behind.
    EXPECT_EQ(THoldAllowance::InScope(), nullptr);
}

} // namespace
