// The offsets of a file's page records learned so far, which tell a chain
// that loops and where the record at an offset ends at the latest. A sound
// file's chain may run through the file in any order, so the offsets are kept
// sorted in chunks of a fixed capacity. The offsets of a chunk share their
// high 16 bits, kept once, so that each takes two bytes; an offset beyond the
// last or before the first fills a chunk of its own, so that a chain in page
// order or reversed leaves every chunk full.
#pragma once

#include <cstdint>
#include <vector>

class TOffsetSet {
public:
    // False for an offset held already, which is kept once.
    bool Insert(std::int32_t offset);
    void Clear() { Chunks.clear(); }
    // The least offset in the set beyond offset; false when there is none.
    bool Following(std::int32_t offset, std::int32_t& following) const;

private:
    static constexpr std::size_t ChunkCapacity = 1024;
    struct Chunk {
        std::int32_t High;
        std::vector<std::uint16_t> Low;
        // Its first offset, kept here in the list that the search for a chunk
        // runs over rather than in Low's memory.
        std::int32_t Front;

        std::int32_t Back() const { return OffsetOf(High, Low.back()); }
        bool Full() const { return Low.size() == ChunkCapacity; }
    };
    static std::int32_t HighOf(std::int32_t offset) { return offset >> 16; }
    static std::uint16_t LowOf(std::int32_t offset) { return static_cast<std::uint16_t>(offset & 0xFFFF); }
    static std::int32_t OffsetOf(std::int32_t high, std::uint16_t low) { return high * 65536 + low; }

    // The chunk where offset belongs: the last whose first offset is not
    // beyond it, or the first.
    std::size_t ChunkFor(std::int32_t offset) const;
    bool BeyondAll(std::int32_t offset) const;
    void AddChunk(std::size_t at, std::int32_t high, std::vector<std::uint16_t> low);
    // Puts offset at the front of chunk c when it may take it, or into a
    // chunk of its own at c.
    void PutBefore(std::size_t c, std::int32_t offset);

    std::vector<Chunk> Chunks;
};
