#include "AlbumFileReader.h"

#include <algorithm>
#include <cstring>

void TAlbumFileReader::Attach(std::FILE* stream, std::int64_t position) {
    File = stream;
    At = position;
    Forget();
    StreamAt = position;
}

void TAlbumFileReader::Forget() {
    BlockStart = 0;
    Filled = 0;
    Size = SmallestBlock;
    EndSeen = false;
    StreamAt = -1;
}

// What the buffer does not hold yet, or nothing at all.
const std::uint8_t* TAlbumFileReader::TakeFromFile(std::size_t count) {
    static const std::uint8_t nothing = 0;
    if (count == 0)
        return &nothing;
    std::size_t available = 0;
    const std::uint8_t* bytes = Window(At, count, available);
    At += static_cast<std::int64_t>(std::min(available, count));
    return available >= count ? bytes : nullptr;
}

const std::uint8_t* TAlbumFileReader::Window(std::int64_t offset, std::size_t want, std::size_t& available) {
    available = 0;
    if (!File || offset < 0)
        return nullptr;
    if (!Holds(offset, want))
        Fill(offset, want);
    if (offset < BlockStart || offset >= BlockEnd())
        return nullptr;
    available = static_cast<std::size_t>(BlockEnd() - offset);
    return Block.data() + (offset - BlockStart);
}

bool TAlbumFileReader::Holds(std::int64_t offset, std::size_t want) const {
    if (offset < BlockStart || offset > BlockEnd())
        return false;
    return static_cast<std::size_t>(BlockEnd() - offset) >= want || EndSeen;
}

// A block that runs on keeps the bytes it still needs from the one before and
// reads on where that ended, with no seek; any other starts at offset.
void TAlbumFileReader::Fill(std::int64_t offset, std::size_t want) {
    const bool runsOn = Filled != 0 && offset >= BlockStart && offset < BlockEnd() + static_cast<std::int64_t>(Size);
    std::size_t kept = 0;
    if (runsOn) {
        const std::int64_t from = std::min(offset, BlockEnd());
        kept = static_cast<std::size_t>(BlockEnd() - from);
        std::memmove(Block.data(), Block.data() + (from - BlockStart), kept);
        BlockStart = from;
        Size = std::min(2 * Size, LargestBlock);
    } else {
        BlockStart = offset;
        Size = SmallestBlock;
    }
    const std::size_t needed = static_cast<std::size_t>(offset - BlockStart) + want;
    Block.resize(std::max({Block.size(), Size, needed}));
    const std::size_t toRead = std::max(Size, needed) - kept;
    const std::int64_t readFrom = BlockStart + static_cast<std::int64_t>(kept);
    Filled = kept;
    EndSeen = false;
    if (StreamAt != readFrom && std::fseek(File, static_cast<long>(readFrom), SEEK_SET) != 0) {
        StreamAt = -1;
        return;
    }
    const std::size_t got = std::fread(Block.data() + kept, 1, toRead, File);
    Filled += got;
    EndSeen = got < toRead;
    StreamAt = readFrom + static_cast<std::int64_t>(got);
}
