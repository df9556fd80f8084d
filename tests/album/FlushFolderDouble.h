// A stand-in for the platform layer's FlushFolderOf, linked by tests only:
// it flushes nothing and fails the call that a test names.
#pragma once

// The nth later call (1 for the next) fails; 0 fails none. Resets the count.
void FailFolderFlush(int nth);

// The calls since the last FailFolderFlush.
int FolderFlushes();
