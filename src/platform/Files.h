// File operations of the album store that depend on the system: paths are
// Windows texts, which the posix backend maps onto its own file system.
#pragma once

#include <cstdint>
#include <cstdio>

#include "Vcl.h"

// fopen with the path as the system reads it; null on failure.
std::FILE* OpenFile(const AnsiString& path, const char* mode);

// Renames a file; fails when the new name exists already.
bool RenameFile(const AnsiString& from, const AnsiString& to);

// True when both paths name one existing file (links, letter case and
// relative forms included).
bool SameFile(const AnsiString& a, const AnsiString& b);

// fread of count single bytes without taking the stream's lock: the album
// store reads a stream from one thread only, field by field, and the lock
// costs more than the copy of a small field.
std::size_t ReadUnlocked(void* to, std::size_t count, std::FILE* stream);

// The next count bytes of the stream, in its own buffer, when the buffer holds
// them all: the stream moves past them, and they stay valid until its next
// operation. Null, the stream unmoved, when the buffer holds fewer.
const unsigned char* TakeBuffered(std::FILE* stream, std::size_t count);

// The bytes that the stream's buffer holds from its position on, without
// moving it: where they lie, and their number in count (0, and null, when
// there are none). They stay valid until the stream's next operation.
const unsigned char* PeekBuffered(std::FILE* stream, std::size_t& count);

// The size of the file behind the stream as the file system has it, or -1.
// Data still in the stream's buffer is not counted.
std::int64_t FileSizeOf(std::FILE* stream);
