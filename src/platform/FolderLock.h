// What each backend gives TSaveLock: the folder's lock between processes.
#pragma once

#include <cstdint>
#include <string>

#include "Vcl.h"

// What names the album's folder whatever path text leads there; empty when
// the folder cannot be opened.
std::string FolderIdentityOf(const AnsiString& albumPath);

// Waits up to SaveLockWaitMilliseconds for the lock of the folder of that
// identity; true with its handle once it is held.
bool TakeFolderLock(const AnsiString& albumPath, const std::string& identity, std::intptr_t& handle);

void ReleaseFolderLock(std::intptr_t handle);
