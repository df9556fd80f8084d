/*
 * Serves reads of a file from one buffered block. A take or a look that the block cannot answer
 * goes through Window, which asks Holds and, if need be, has Fill choose where the next block lies
 * and how large it is; Read then brings it in. Any such refill may move or overwrite the buffer,
 * so a pointer handed out earlier is good only until the next call.
 */
#include "AlbumFileReader.h"

#include <algorithm>
#include <cstring>

#include "Files.h"

// Count is not reset here: it runs on across streams until ResetCount.
void TAlbumFileReader::Attach(std::FILE* stream, std::int64_t position) {
    File = stream;
    At = position;
    LargestLooked = 0;
    LastReadError = 0;
    Forget();
}

std::size_t TAlbumFileReader::LikelyRecordSize(std::int64_t recordBytes, std::int64_t records) const {
    // For 100 records in 300000 bytes the mean is 3000 and this gives 6000; once a record of 4000
    // was the largest looked at, the answer drops to 4000 + 1000 = 5000.
    const std::int64_t twiceTheMean = records > 0 ? 2 * (recordBytes / records) : 0;
    const auto byMean =
        static_cast<std::size_t>(std::clamp<std::int64_t>(twiceTheMean, 1024, static_cast<std::int64_t>(RecordWindow)));
    return LargestLooked == 0 ? byMean : std::min(byMean, LargestLooked + LargestLooked / 4);
}

void TAlbumFileReader::Forget() {
    BlockStart = 0;
    Filled = 0;
    Size = SmallestBlock;
    EndSeen = false;
}

// What the buffer does not hold yet, or nothing at all.
const std::uint8_t* TAlbumFileReader::TakeFromFile(std::size_t count) {
    static const std::uint8_t nothing = 0;
    // Null means that the file ended, so a take of no bytes needs some other address, even while
    // Block is empty.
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

// The length word first, where the buffer does not hold it, then the text.
AlbumFormat::TCountedString TAlbumFileReader::ReadCountedString(std::int64_t offset, AlbumFormat::TCountedString found,
                                                                std::size_t& available) {
    while (found.What == AlbumFormat::TCountedString::Found::CutOff) {
        const std::size_t held = available;
        const std::uint8_t* bytes = Window(offset, found.Size, available);
        // No more bytes came than before, so the file ends inside the string: found stays CutOff,
        // and without this the loop would not end.
        if (available <= held)
            break;
        found = AlbumFormat::DecodeCountedString(bytes, available);
    }
    return found;
}

bool TAlbumFileReader::Holds(std::int64_t offset, std::size_t want) const {
    if (offset < BlockStart || offset > BlockEnd())
        return false;
    // After a short read the block counts as holding whatever is asked from within it or at its
    // end, which spares a read of the file at each further try.
    return static_cast<std::size_t>(BlockEnd() - offset) >= want || EndSeen;
}

bool TAlbumFileReader::RunsOn(std::int64_t offset) const {
    return Filled != 0 && offset >= BlockStart && offset < BlockEnd() + static_cast<std::int64_t>(Size);
}

bool TAlbumFileReader::RunsBack(std::int64_t offset) const {
    const auto larger = static_cast<std::int64_t>(std::min(2 * Size, LargestBlock));
    return Filled != 0 && offset < BlockStart && BlockStart - offset <= larger;
}

// A block that runs on keeps the bytes it still needs from the one before and
// reads on where that ended; one that runs back ends where the one before
// began, or where the bytes wanted end; any other starts at offset.
void TAlbumFileReader::Fill(std::int64_t offset, std::size_t want) {
    const bool sized = offset == ExpectedAt && Expected != 0;
    if (RunsOn(offset)) {
        // With a block of 4096 bytes from 0, offset 4000 keeps the last 96 and reads 8096 more;
        // offset 5000 keeps none and reads on from 4096, gap included.
        const std::int64_t from = std::min(offset, BlockEnd());
        const auto kept = static_cast<std::size_t>(BlockEnd() - from);
        std::memmove(Block.data(), Block.data() + (from - BlockStart), kept);
        BlockStart = from;
        Size = std::min(2 * Size, LargestBlock);
        const std::size_t needed = static_cast<std::size_t>(offset - BlockStart) + want;
        Read(kept, std::max(Size, needed) - kept);
    } else if (RunsBack(offset)) {
        Size = std::min(2 * Size, LargestBlock);
        // With BlockStart 20000 and Size now 8192, 1000 bytes wanted at 15000 give end 20000 and a
        // block from 11808, ready for records further back.
        const std::int64_t end = std::max(BlockStart, offset + static_cast<std::int64_t>(want));
        BlockStart = std::max<std::int64_t>(0, std::min(offset, end - static_cast<std::int64_t>(Size)));
        Read(0, static_cast<std::size_t>(end - BlockStart));
    } else {
        BlockStart = offset;
        Size = SmallestBlock;
        Read(0, sized ? std::max(want, Expected) : std::max(Size, want));
    }
}

// Reads toRead bytes into the block after the kept ones, which it holds from
// BlockStart on.
void TAlbumFileReader::Read(std::size_t kept, std::size_t toRead) {
    Block.resize(std::max(Block.size(), kept + toRead));
    const std::int64_t readFrom = BlockStart + static_cast<std::int64_t>(kept);
    ClearSystemError();
    const std::size_t got = ReadAt(File, readFrom, Block.data() + kept, toRead);
    Filled = kept + got;
    // A failed read sets this as the file's end does; only LastReadError tells them apart.
    EndSeen = got < toRead;
    LastReadError = EndSeen ? LastSystemError() : 0;
}
