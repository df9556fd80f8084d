// How the album store reads a file: in blocks, into a buffer of its own, with
// the position kept here, so that reading a field costs no call of the C
// library and a block costs one read of the system at its offset, with no
// seek and no block of the stream's own read besides. A block that runs on
// from the one before is twice as large, up to LargestBlock, and so is one
// that ends where the one before began, so that records laid out backwards
// read as those in order; after a jump further away the next one is small
// again, or as large as a record there likely is when one is expected, so a
// jump costs one read sized to what it needs and a long run is read in large
// blocks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "AlbumFormat.h"

class TAlbumFileReader {
public:
    static constexpr std::size_t SmallestBlock = 4096;
    static constexpr std::size_t LargestBlock = std::size_t{1} << 20;
    // The most of a page record that is looked at in the buffer, through
    // Window; a longer one is read element by element.
    static constexpr std::size_t RecordWindow = std::size_t{64} * 1024;

    // Reads stream from position on; null reads nothing.
    void Attach(std::FILE* stream, std::int64_t position);
    std::FILE* Stream() const { return File; }

    // Where the next Take begins.
    std::int64_t Position() const { return At; }
    void Seek(std::int64_t offset) { At = offset; }
    // What a read of the file from offset needs, should one be made there.
    void Expect(std::int64_t offset, std::size_t bytes) {
        ExpectedAt = offset;
        Expected = std::min(bytes, RecordWindow);
    }

    // What one read of a record whose length is not known takes: twice the
    // mean of the records, which hold recordBytes in all, from 1 KiB to the
    // RecordWindow; or, when less, a quarter more than the largest record
    // looked at so far, as the records of a file are much alike; each record
    // read on past that raises it by a quarter at least.
    std::size_t LikelyRecordSize(std::int64_t recordBytes, std::int64_t records) const;

    // Hands the record at offset, which takes at most extent bytes, to look:
    // first the bytes that one read of a likely record brings; then, when
    // look does not take the record from them and it may run past them, the
    // bytes up to its extent. look(bytes, available) gives the size of the
    // record it took from them, or 0; this answers whether it took it.
    template <typename Look> bool LookAtRecord(std::int64_t offset, std::size_t extent, std::size_t likely, Look look) {
        extent = std::min(extent, RecordWindow);
        const std::size_t first = std::min(extent, likely);
        Expect(offset, first);
        std::size_t available = 0;
        const std::uint8_t* bytes = Window(offset, first, available);
        if (Looked(look(bytes, available)))
            return true;
        if (!bytes || available >= extent)
            return false;
        bytes = Window(offset, extent, available);
        return Looked(look(bytes, available));
    }

    // The next count bytes, in the buffer until the next call, and the
    // position past them; null when the file ends first, the position then
    // past what there was.
    const std::uint8_t* Take(std::size_t count) {
        if (At >= BlockStart && At + static_cast<std::int64_t>(count) <= BlockEnd()) {
            const std::uint8_t* bytes = Block.data() + (At - BlockStart);
            At += static_cast<std::int64_t>(count);
            return bytes;
        }
        return TakeFromFile(count);
    }

    // Like Take, and what it moves past is counted: the bytes of the pages
    // read, which a save holds to a budget.
    const std::uint8_t* TakeCounted(std::size_t count) {
        const std::int64_t before = At;
        const std::uint8_t* bytes = Take(count);
        Count += At - before;
        return bytes;
    }
    // Moves past count bytes looked at through Window, counting them.
    void SkipCounted(std::size_t count) {
        At += static_cast<std::int64_t>(count);
        Count += static_cast<std::int64_t>(count);
    }
    std::int64_t Counted() const { return Count; }
    void ResetCount() { Count = 0; }

    // The bytes from offset on, at least want of them unless the file ends
    // first or fewer were expected; their number in available. Null when
    // there are none.
    const std::uint8_t* Window(std::int64_t offset, std::size_t want, std::size_t& available);

    // The counted string at offset, decoded from the bytes the buffer holds
    // there and, where it runs on past them, from those read for it; what
    // the file holds from offset on, as far as the string goes, in available.
    AlbumFormat::TCountedString CountedString(std::int64_t offset, std::size_t& available) {
        const std::uint8_t* bytes = HeldAt(offset, available);
        const AlbumFormat::TCountedString found = AlbumFormat::DecodeCountedString(bytes, available);
        return found.What == AlbumFormat::TCountedString::Found::CutOff ? ReadCountedString(offset, found, available)
                                                                        : found;
    }

    // After the stream was written by others: the buffer cannot be trusted.
    void Forget();

    // The system's error of the last read of the file, where it came back
    // short for a cause other than the file's end; 0 otherwise.
    std::uint32_t ReadError() const { return LastReadError; }

private:
    bool Looked(std::size_t size) {
        LargestLooked = std::max(LargestLooked, size);
        return size != 0;
    }
    std::int64_t BlockEnd() const { return BlockStart + static_cast<std::int64_t>(Filled); }
    const std::uint8_t* HeldAt(std::int64_t offset, std::size_t& available) const {
        if (offset < BlockStart || offset >= BlockEnd()) {
            available = 0;
            return nullptr;
        }
        available = static_cast<std::size_t>(BlockEnd() - offset);
        return Block.data() + (offset - BlockStart);
    }
    AlbumFormat::TCountedString ReadCountedString(std::int64_t offset, AlbumFormat::TCountedString found,
                                                  std::size_t& available);
    bool Holds(std::int64_t offset, std::size_t want) const;
    const std::uint8_t* TakeFromFile(std::size_t count);
    void Fill(std::int64_t offset, std::size_t want);
    bool RunsOn(std::int64_t offset) const;
    bool RunsBack(std::int64_t offset) const;
    void Read(std::size_t kept, std::size_t toRead);

    std::FILE* File = nullptr;
    std::vector<std::uint8_t> Block;
    std::int64_t BlockStart = 0;
    std::size_t Filled = 0;
    std::size_t Size = SmallestBlock;
    // The file ended at BlockEnd when the block was read.
    bool EndSeen = false;
    std::int64_t At = 0;
    std::int64_t Count = 0;
    // What Expect said last.
    std::int64_t ExpectedAt = -1;
    std::size_t Expected = 0;
    // The largest record that a look took, in the stream attached.
    std::size_t LargestLooked = 0;
    std::uint32_t LastReadError = 0;
};
