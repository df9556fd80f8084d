// The save lock, reentrant on its thread: a save inside a run that holds the
// lock must not wait for it (a second flock of the folder would wait for
// the first), and where the run gave up waiting the save gives up at once.
#include <algorithm>
#include <vector>

#include "Files.h"
#include "FolderLock.h"

namespace {

struct TTakenLock {
    std::string Identity;
    std::intptr_t Handle;
    bool Locked;
    int Holders;
};

// The locks that this thread has asked for and not yet let go.
thread_local std::vector<TTakenLock> Taken;

std::vector<TTakenLock>::iterator TakenFor(const std::string& identity) {
    return std::find_if(Taken.begin(), Taken.end(), [&](const TTakenLock& lock) { return lock.Identity == identity; });
}

} // namespace

TSaveLock::TSaveLock(const AnsiString& albumPath) : Identity(FolderIdentityOf(albumPath)) {
    if (Identity.empty())
        return;
    const auto taken = TakenFor(Identity);
    if (taken != Taken.end()) {
        ++taken->Holders;
        Locked = taken->Locked;
        return;
    }
    std::intptr_t handle = 0;
    Locked = TakeFolderLock(albumPath, Identity, handle);
    Taken.push_back({Identity, handle, Locked, 1});
}

TSaveLock::~TSaveLock() {
    if (Identity.empty())
        return;
    const auto taken = TakenFor(Identity);
    if (--taken->Holders > 0)
        return;
    if (taken->Locked)
        ReleaseFolderLock(taken->Handle);
    Taken.erase(taken);
}
