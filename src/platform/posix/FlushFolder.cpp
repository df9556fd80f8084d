// FlushFolderOf in a file of its own, so that a test can link another in its place.
#include "../Files.h"
#include "Descriptors.h"
#include "PosixPath.h"

bool FlushFolderOf(const AnsiString& path) { return SyncFolder(FolderOf(PosixPath(path.c_str()))); }
