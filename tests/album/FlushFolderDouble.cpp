/*
 * Counts folder flushes from one and returns false when the count equals Failing.
 */
#include "FlushFolderDouble.h"

#include "Files.h"

namespace {
int Failing = 0;
int Calls = 0;
} // namespace

void FailFolderFlush(int nth) {
    Failing = nth;
    Calls = 0;
}

int FolderFlushes() { return Calls; }

bool FlushFolderOf(const AnsiString&) { return ++Calls != Failing; }
