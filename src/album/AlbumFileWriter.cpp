/*
 * Writes a stream in one of two modes. Buffered, Put gathers bytes in Block and PutPastBlock hands
 * them on when the next ones do not fit; attached through, each Put goes to the stream at once and
 * the shared reader forgets its block. Calls that write or move the stream pass through Called, so
 * a failure stays on record until the next attach.
 */
#include "AlbumFileWriter.h"

#include <cstring>

#include "AlbumFormat.h"
#include "Files.h"

void TAlbumFileWriter::AttachBuffered(std::FILE* stream) {
    File = stream;
    Broken = false;
    Error = 0;
    Shared = nullptr;
    Buffered = true;
    Filled = 0;
    At = 0;
    Block.resize(stream ? BlockSize : 0);
}

void TAlbumFileWriter::AttachThrough(std::FILE* stream, TAlbumFileReader* shared) {
    File = stream;
    Broken = false;
    Error = 0;
    Shared = shared;
    Buffered = false;
    Filled = 0;
    At = stream ? std::ftell(stream) : 0;
}

// A call on the stream; the first that fails keeps the system's error.
template <typename Call> bool TAlbumFileWriter::Called(Call call) {
    ClearSystemError();
    const bool done = call();
    if (!done && !Broken) {
        Broken = true;
        Error = LastSystemError();
    }
    return done;
}

// The reader of the same file can trust neither its buffer nor the stream's
// position after a write or a seek.
void TAlbumFileWriter::Moved() {
    if (Shared)
        Shared->Forget();
}

bool TAlbumFileWriter::PutPastBlock(const void* bytes, std::size_t count) {
    At += static_cast<std::int64_t>(count);
    Moved();
    if (!Flush())
        return false;
    // With 1048570 of 1048576 bytes filled, a put of 10 flushes the block and starts the next;
    // only a put as large as Block, or any while Block is empty, skips the buffer.
    if (count >= Block.size())
        return Called([&] { return std::fwrite(bytes, 1, count, File) == count; });
    std::memcpy(Block.data(), bytes, count);
    Filled = count;
    return true;
}

bool TAlbumFileWriter::PutInt32(std::int32_t value) {
    std::uint8_t bytes[AlbumFormat::Int32Size];
    AlbumFormat::PutInt32(bytes, value);
    return Put(bytes, sizeof bytes);
}

bool TAlbumFileWriter::Seek(std::int64_t offset) {
    if (Buffered && At == offset)
        return true;
    Moved();
    At = offset;
    // The flush comes first, as the buffered bytes belong before the old position, not at offset.
    return Flush() && Called([&] { return std::fseek(File, static_cast<long>(offset), SEEK_SET) == 0; });
}

bool TAlbumFileWriter::SeekEnd() {
    Moved();
    if (!Flush() || !Called([&] { return std::fseek(File, 0, SEEK_END) == 0; }))
        return false;
    At = std::ftell(File);
    return true;
}

bool TAlbumFileWriter::Commit() {
    return Buffered || Called([&] { return std::fflush(File) == 0; });
}

bool TAlbumFileWriter::Flush() {
    const std::size_t count = Filled;
    // Emptied before the write, so a block that fails is dropped, not written again later.
    Filled = 0;
    return count == 0 || Called([&] { return std::fwrite(Block.data(), 1, count, File) == count; });
}
