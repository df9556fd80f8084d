#include "MomentaryHold.h"

#include <algorithm>

namespace {

bool IsPlainWritableFile(std::uint32_t attributes) {
    return attributes != NoAttributes &&
           (attributes & (ReadOnlyAttribute | FolderAttribute | ReparsePointAttribute)) == 0;
}

// One thread's allowance; the program has one thread, tests may have more.
thread_local THoldAllowance* InScopeAllowance = nullptr;

} // namespace

// An error of 0 is never judged: GetLastError would tell of an older call.
bool HoldMayPass(const TFileCallFailure& failure) {
    if (failure.Call == FileCall::Remove && failure.StillThereAfterRemoval)
        return true;
    if (failure.Error == HeldErrorSharingViolation || failure.Error == HeldErrorLockViolation)
        return true;
    // A held target of a rename is refused so, even when its holder shares deleting.
    return failure.Call == FileCall::Rename && failure.Error == HeldErrorAccessDenied &&
           IsPlainWritableFile(failure.TargetAttributes);
}

THoldAllowance::THoldAllowance() : Clock(SystemHoldClock()), Before(nullptr) {
    if (!InScopeAllowance)
        InScopeAllowance = this;
}

THoldAllowance::THoldAllowance(THoldClock clock) : Clock(std::move(clock)), Before(InScopeAllowance) {
    InScopeAllowance = this;
}

THoldAllowance::~THoldAllowance() {
    if (InScopeAllowance == this)
        InScopeAllowance = Before;
}

THoldAllowance* THoldAllowance::InScope() { return InScopeAllowance; }

namespace {

bool TryWithin(THoldAllowance& allowance, const TFileCallTry& attempt) {
    std::optional<TFileCallFailure> failure = attempt();
    if (!failure)
        return true;
    const std::int64_t firstFailure = allowance.Clock.Now();
    std::int64_t wait = FirstHoldWaitMilliseconds;
    while (HoldMayPass(*failure)) {
        const std::int64_t now = allowance.Clock.Now();
        const std::int64_t pause =
            std::min({wait, firstFailure + CallHoldMilliseconds - now, allowance.LeftMilliseconds});
        if (pause <= 0)
            return false;
        allowance.Clock.Sleep(pause);
        // A pause that took longer than asked costs what it took.
        allowance.LeftMilliseconds -= std::max(pause, allowance.Clock.Now() - now);
        wait = std::min(wait * 2, LongestHoldWaitMilliseconds);
        failure = attempt();
        if (!failure)
            return true;
    }
    return false;
}

} // namespace

bool TryWhileHeld(const TFileCallTry& attempt) {
    if (THoldAllowance* allowance = THoldAllowance::InScope())
        return TryWithin(*allowance, attempt);
    THoldAllowance own;
    return TryWithin(own, attempt);
}
