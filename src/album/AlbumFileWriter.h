// How a save writes its new file: front to back into a buffer of the
// store's own, handed to the stream a large block at a time, with the
// position kept here, so that a field or a record costs no call of the C
// library and the stream is never asked where it stands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

class TAlbumFileWriter {
public:
    static constexpr std::size_t BlockSize = std::size_t{1} << 20;

    // Writes stream, which stands at its start; null writes nothing.
    void Attach(std::FILE* stream);

    // Where the next byte goes.
    std::int64_t Position() const { return At; }

    // False when a block handed to the stream could not be written whole.
    // Defined here, as a save puts every page record through it.
    bool Put(const void* bytes, std::size_t count) {
        if (count > Block.size() - Filled)
            return PutPastBlock(bytes, count);
        std::memcpy(Block.data() + Filled, bytes, count);
        Filled += count;
        At += static_cast<std::int64_t>(count);
        return true;
    }
    // Hands the stream what is buffered, before it is sought or closed.
    bool Flush();
    // The position after a seek of the stream.
    void MovedTo(std::int64_t offset) { At = offset; }

private:
    bool PutPastBlock(const void* bytes, std::size_t count);
    std::FILE* File = nullptr;
    std::vector<std::uint8_t> Block;
    std::size_t Filled = 0;
    std::int64_t At = 0;
};
