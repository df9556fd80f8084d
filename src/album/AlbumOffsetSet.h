// The offsets of a file's page records learned so far, which tell a chain
// that loops and where the record at an offset ends at the latest. A sound
// file's chain may run through the file in any order, so the offsets are kept
// sorted in chunks of a fixed capacity, four bytes each: an offset beyond the
// last or before the first fills a chunk of its own, so that a chain in page
// order or reversed leaves every chunk full.
#pragma once

#include <cstdint>
#include <vector>

class TOffsetSet {
public:
    bool Contains(std::int32_t offset) const;
    void Insert(std::int32_t offset);
    void Clear() { Chunks.clear(); }
    // The least offset in the set beyond offset; false when there is none.
    bool Following(std::int32_t offset, std::int32_t& following) const;

private:
    static constexpr std::size_t ChunkCapacity = 1024;
    using Chunk = std::vector<std::int32_t>;

    // The chunk where offset belongs: the last whose first offset is not
    // beyond it, or the first.
    std::size_t ChunkFor(std::int32_t offset) const;
    bool BeyondAll(std::int32_t offset) const;
    void AddChunk(std::size_t at, Chunk::const_iterator first, Chunk::const_iterator last);

    std::vector<Chunk> Chunks;
};
