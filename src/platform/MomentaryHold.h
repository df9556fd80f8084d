// Another program's hold on a file for a moment (a virus scanner, the search
// indexer, a backup agent): which failures of a file call it explains, and
// how long a save tries such a call again. Portable, so that the rule and
// its schedule are tested everywhere; only the Windows backend meets holds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// The Windows error codes and attributes that the rule tells apart.
constexpr std::uint32_t HeldErrorAccessDenied = 5;
constexpr std::uint32_t HeldErrorSharingViolation = 32;
constexpr std::uint32_t HeldErrorLockViolation = 33;
constexpr std::uint32_t NoAttributes = 0xFFFFFFFFu;
constexpr std::uint32_t ReadOnlyAttribute = 0x01u;
constexpr std::uint32_t FolderAttribute = 0x10u;
constexpr std::uint32_t ReparsePointAttribute = 0x400u;

// The calls of a save that another program's hold can fail.
enum class FileCall { Open, Create, Remove, Rename, RenameCheck, FlushFolder };

// One failed try of a call.
struct TFileCallFailure {
    FileCall Call;
    // The system's error code of the call; 0 where the call reported success
    // but left the wrong result, or where a check of our own failed.
    std::uint32_t Error = 0;
    // Rename: the target's attributes as read right after the failure.
    std::uint32_t TargetAttributes = NoAttributes;
    // Remove: the name is still there after our own removal of it, a delete
    // that waits until its holder closes.
    bool StillThereAfterRemoval = false;
};

inline TFileCallFailure FailedCall(FileCall call, std::uint32_t error, std::uint32_t targetAttributes = NoAttributes) {
    TFileCallFailure failure{call};
    failure.Error = error;
    failure.TargetAttributes = targetAttributes;
    return failure;
}

// True when the failure is a hold that may pass: a sharing or lock
// violation; access denied to a rename over a plain, writable file; a name
// that outlives our removal of it. Anything else has a lasting cause.
bool HoldMayPass(const TFileCallFailure& failure);

// A call is tried again after 10 ms, the wait doubling up to 250 ms, until
// 2 s have passed since its first failure; a save waits 5 s at most in all.
constexpr std::int64_t FirstHoldWaitMilliseconds = 10;
constexpr std::int64_t LongestHoldWaitMilliseconds = 250;
constexpr std::int64_t CallHoldMilliseconds = 2000;
constexpr std::int64_t SaveHoldMilliseconds = 5000;

// Milliseconds of a steady clock, and a pause; the tests give a fake one.
struct THoldClock {
    std::function<std::int64_t()> Now;
    std::function<void(std::int64_t milliseconds)> Sleep;
};

// The system's clock (Windows: GetTickCount64 and Sleep).
THoldClock SystemHoldClock();

// The waits for holds that one save may spend, shared by every call made
// while it lives on its thread. An allowance made on the system's clock
// while another lives is that one: a run's album and the save inside it
// share one. One made on a clock of its own is the allowance of the calls
// made while it lives, the one before it again once it ends.
class THoldAllowance {
public:
    THoldAllowance();
    explicit THoldAllowance(THoldClock clock);
    ~THoldAllowance();
    THoldAllowance(const THoldAllowance&) = delete;
    THoldAllowance& operator=(const THoldAllowance&) = delete;

    // The outermost allowance alive on this thread, or null.
    static THoldAllowance* InScope();

    const THoldClock Clock;
    std::int64_t LeftMilliseconds = SaveHoldMilliseconds;

private:
    // The allowance in scope when this one took its place, or null.
    THoldAllowance* const Before;
};

// One try of a call: nothing when it is done, else how it failed.
using TFileCallTry = std::function<std::optional<TFileCallFailure>()>;

// Tries the call until it is done, as long as its failures are holds that
// may pass and the schedule and the allowance in scope leave time (without
// one, the call has the whole allowance of a save to itself). True when done.
bool TryWhileHeld(const TFileCallTry& attempt);
