// The albums the benchmarks run on: albums of sample pages, each written once
// into a cache folder and reused by later runs, and scratch copies of them.
#pragma once

#include <cstdint>
#include <string>

// How the records lie in the file: in page order, the last page first, or
// shuffled (the same order in every run).
enum class RecordLayout { InOrder, Reversed, Shuffled };

// The album of `pages` sample pages (four occupied slots with lists each, or
// none when empty) laid out as given, in the cache; written there first when
// it is missing.
std::string CachedAlbum(int pages, RecordLayout layout = RecordLayout::InOrder, bool empty = false);

// A path in the scratch folder, which holds the copies that benchmarks change.
std::string ScratchPath(const std::string& name);

std::int64_t FileSize(const std::string& path);

// A plain buffered copy: large blocks read from one stream and written to the other.
void CopyFile(const std::string& from, const std::string& to);

// The same, then the copy flushed to the disk (fsync), as a save that must
// survive a power loss makes it.
void DurableCopy(const std::string& from, const std::string& to);

// Reads the whole file in large blocks; returns the bytes read.
std::int64_t ReadInBlocks(const std::string& path);

void RemoveFile(const std::string& path);
