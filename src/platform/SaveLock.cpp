// The save lock, reentrant on its thread: a save inside a run that holds the
// lock must not wait for it (a second flock of the folder would wait for
// the first), and where the run gave up waiting the save gives up at once.
#include <algorithm>
#include <vector>

#include "Files.h"
#include "FolderLock.h"

namespace {

struct TTakenLock {
    // The album path that took it first.
    AnsiString AlbumPath;
    std::string Identity;
    std::intptr_t Handle;
    bool Locked;
    int Holders;
};

// The locks that this thread has asked for and not yet let go.
thread_local std::vector<TTakenLock> Taken;

template <typename Match> std::vector<TTakenLock>::iterator TakenWhere(Match match) {
    return std::find_if(Taken.begin(), Taken.end(), match);
}

} // namespace

// The save inside a run names the album as the run does: that lock is found
// without asking the system for the folder again.
TSaveLock::TSaveLock(const AnsiString& albumPath) {
    auto taken = TakenWhere([&](const TTakenLock& lock) { return lock.AlbumPath == albumPath; });
    if (taken == Taken.end()) {
        Identity = FolderIdentityOf(albumPath);
        if (Identity.empty())
            return;
        taken = TakenWhere([&](const TTakenLock& lock) { return lock.Identity == Identity; });
    } else {
        Identity = taken->Identity;
    }
    if (taken != Taken.end()) {
        ++taken->Holders;
        Locked = taken->Locked;
        return;
    }
    std::intptr_t handle = 0;
    Locked = TakeFolderLock(albumPath, Identity, handle);
    Taken.push_back({albumPath, Identity, handle, Locked, 1});
}

TSaveLock::~TSaveLock() {
    if (Identity.empty())
        return;
    const auto taken = TakenWhere([&](const TTakenLock& lock) { return lock.Identity == Identity; });
    if (--taken->Holders > 0)
        return;
    if (taken->Locked)
        ReleaseFolderLock(taken->Handle);
    Taken.erase(taken);
}
