// The save lock, reentrant on its thread: a save inside a run that holds the
// lock must not wait for it (a second flock of the folder would wait for
// the first), and where the run gave up waiting the save gives up at once.
#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "Files.h"
#include "FolderLock.h"

namespace {

struct TTakenLock {
    std::thread::id Thread;
    // The album path that took it first.
    AnsiString AlbumPath;
    std::string Identity;
    std::intptr_t Handle;
    bool Locked;
    int Holders;
};

// The locks that each thread has asked for and not yet let go: one table of
// the process, as a thread_local one with a destructor is freed too early
// at a thread's end by the Windows build's runtime.
std::vector<TTakenLock> Taken;
std::mutex TakenGuard;

template <typename Match> std::vector<TTakenLock>::iterator TakenWhere(Match match) {
    const std::thread::id thread = std::this_thread::get_id();
    return std::find_if(Taken.begin(), Taken.end(),
                        [&](const TTakenLock& lock) { return lock.Thread == thread && match(lock); });
}

} // namespace

// The save inside a run names the album as the run does: that lock is found
// without asking the system for the folder again.
TSaveLock::TSaveLock(const AnsiString& albumPath) {
    std::unique_lock<std::mutex> guard(TakenGuard);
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
    // Another thread's wait for its lock holds up no other: the table is let go meanwhile.
    std::intptr_t handle = 0;
    guard.unlock();
    Locked = TakeFolderLock(albumPath, handle);
    guard.lock();
    Taken.push_back({std::this_thread::get_id(), albumPath, Identity, handle, Locked, 1});
}

TSaveLock::~TSaveLock() {
    if (Identity.empty())
        return;
    const std::lock_guard<std::mutex> guard(TakenGuard);
    const auto taken = TakenWhere([&](const TTakenLock& lock) { return lock.Identity == Identity; });
    if (--taken->Holders > 0)
        return;
    if (taken->Locked)
        ReleaseFolderLock(taken->AlbumPath, taken->Handle);
    Taken.erase(taken);
}
