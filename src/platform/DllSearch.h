// Where a program's DLLs come from: an elevated installer's helper must not
// load one planted in its own folder or the current one.
#pragma once

// Has every DLL loaded by name, the program's own loads and those that the
// system's calls make, come from the system folder alone; called first
// thing. Where Windows cannot (Vista, 7 without its update), at least the
// current folder is taken out of the search.
void LoadDllsFromSystemFolderOnly();
