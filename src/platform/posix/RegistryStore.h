// Where the posix backend keeps the registry: each root key in a REGEDIT4
// file of its own (Regedit4.h). A missing file is a root key without keys;
// the file and its folder come into being with the first change.
//
// A file named through symbolic links is the file they finally name: it is
// changed, and the links are kept. Every change takes an exclusive lock
// (flock on the file's name + ".lock"), reads the file afresh, applies its one change and puts a new file in place
// of the old one (written beside it as name + ".new", synced, renamed over
// it), so that a crash never leaves half a file and processes that change the
// file at the same time do not lose each other's changes. Readers take no
// lock: they always see one whole file. A file that cannot be parsed is never
// replaced.
#pragma once

#include <functional>
#include <string>

#include "../Registry.h"
#include "Regedit4.h"

// The root key's name as its file writes it, or null for a root key that the
// backend does not keep (only HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER).
const char* RootKeyName(HKEY root);

// The file of the root key, or "" for a root key that the backend does not
// keep. HKEY_LOCAL_MACHINE: $ALBUFIX_REGISTRY, else
// /var/lib/albufix/HKEY_LOCAL_MACHINE.reg. HKEY_CURRENT_USER:
// $ALBUFIX_REGISTRY_HKCU, else HKEY_CURRENT_USER.reg in the folder of the
// HKEY_LOCAL_MACHINE file. An empty variable counts as unset.
std::string RegistryFileOf(HKEY root);

// The keys of the file; a missing file has none. False when the file cannot
// be read or parsed.
bool ReadRegistryFile(const std::string& file, RegKeys& keys);

// Under the file's lock, hands its keys to change, and when change answers
// true (it changed them) puts the file with the changed keys in place. With
// createFolder a missing folder of the file is created first. False, with the
// file as it was, when the folder or an existing file cannot be written, the
// file cannot be read or parsed, or the new file cannot be put in place.
bool ChangeRegistryFile(const std::string& file, bool createFolder, const std::function<bool(RegKeys&)>& change);
