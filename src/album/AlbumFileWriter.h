// How the album store writes a file. A save's new file is written front to
// back into a buffer of the writer's own, handed to the stream a large block
// at a time, with the position kept here, so that a field or a record costs
// no call of the C library. Any other stream (the album file, written in
// place) is written straight through, and a reader of the same file is told
// that its buffer no longer holds the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AlbumFileReader.h"

class TAlbumFileWriter {
public:
    static constexpr std::size_t BlockSize = std::size_t{1} << 20;

    // A save's new file, which stands at its start; null writes nothing.
    void AttachBuffered(std::FILE* stream);
    // Any other stream, from where it stands; shared, when not null, reads
    // the same file.
    void AttachThrough(std::FILE* stream, TAlbumFileReader* shared);
    std::FILE* Stream() const { return File; }
    // Whether the file is the one its reader reads.
    bool WritesReadFile() const { return Shared != nullptr; }

    // Where the next byte goes.
    std::int64_t Position() const { return At; }

    // False when a block handed to the stream could not be written whole.
    // Defined here, as a save puts every page record through it.
    bool Put(const void* bytes, std::size_t count) {
        if (!Buffered || count > Block.size() - Filled)
            return PutPastBlock(bytes, count);
        std::memcpy(Block.data() + Filled, bytes, count);
        Filled += count;
        At += static_cast<std::int64_t>(count);
        return true;
    }
    bool PutInt32(std::int32_t value);
    bool PutByte(std::uint8_t value) { return Put(&value, 1); }
    // Moves to offset: a buffered file that stands there already stays.
    bool Seek(std::int64_t offset);
    bool SeekEnd();
    bool PutInt32At(std::int64_t offset, std::int32_t value) { return Seek(offset) && PutInt32(value); }
    // Makes what was written reach the file before anything names it; a
    // save's new file is not the album until it is whole, so it waits.
    bool Commit();
    // Hands the stream what is buffered, before it is closed.
    bool Flush();

    // Whether a call on the stream failed since it was attached, and the
    // system's error of the first that did.
    bool WriteFailed() const { return Broken; }
    std::uint32_t WriteError() const { return Error; }

private:
    template <typename Call> bool Called(Call call);
    bool PutPastBlock(const void* bytes, std::size_t count);
    void Moved();

    std::FILE* File = nullptr;
    TAlbumFileReader* Shared = nullptr;
    bool Buffered = false;
    std::vector<std::uint8_t> Block;
    std::size_t Filled = 0;
    std::int64_t At = 0;
    bool Broken = false;
    std::uint32_t Error = 0;
};
