// What each backend gives TSaveLock: the folder's lock between processes, a
// file in the folder that only one run at a time can hold.
#pragma once

#include <cstdint>
#include <string>

#include "Vcl.h"

// What names the album's folder whatever path text leads there; empty when
// the folder cannot be opened.
std::string FolderIdentityOf(const AnsiString& albumPath);

// The lock's file in the album's folder, there while a run holds the lock.
constexpr char LockFileName[] = "albufix.lock";

// Waits up to SaveLockWaitMilliseconds while another run holds the lock of
// the album's folder; true with its handle once it is held. False at once
// where its file cannot be made for any other reason.
bool TakeFolderLock(const AnsiString& albumPath, std::intptr_t& handle);

// Lets go of the lock that the album path's TakeFolderLock gave.
void ReleaseFolderLock(const AnsiString& albumPath, std::intptr_t handle);
