// The offsets of a file's page records learned so far, which tell a chain
// that loops and where the record at an offset ends at the latest. A sound
// file's chain may run through the file in any order, so the offsets are kept
// by their high 16 bits: each 64 KiB of the file has a bucket of its own,
// found with no search, where its offsets' low 16 bits are kept sorted in
// chunks of a fixed capacity, two bytes an offset. An offset beyond the last
// or before the first of its bucket fills a chunk of its own, so that a chain
// in page order or reversed leaves every chunk full.
#pragma once

#include <cstdint>
#include <vector>

class TOffsetSet {
public:
    // False for an offset held already, which is kept once. Offsets are not
    // negative.
    bool Insert(std::int32_t offset);
    void Clear();
    // The least offset in the set beyond offset; false when there is none.
    bool Following(std::int32_t offset, std::int32_t& following) const;

private:
    static constexpr std::size_t ChunkCapacity = 1024;
    using Chunk = std::vector<std::uint16_t>;
    // A bucket's chunks, in order, none empty.
    using Bucket = std::vector<Chunk>;

    static std::size_t HighOf(std::int32_t offset) { return static_cast<std::size_t>(offset) >> 16; }
    static std::uint16_t LowOf(std::int32_t offset) { return static_cast<std::uint16_t>(offset & 0xFFFF); }
    static std::int32_t OffsetOf(std::size_t high, std::uint16_t low) {
        return static_cast<std::int32_t>(high * 65536 + low);
    }
    static bool Full(const Chunk& chunk) { return chunk.size() == ChunkCapacity; }

    Bucket& BucketOf(std::size_t high);
    // The chunk where low belongs: the last whose first is not beyond it, or
    // the first.
    static std::size_t ChunkFor(const Bucket& bucket, std::uint16_t low);
    // Puts low where it belongs in a bucket, which holds at least one chunk.
    static void Put(Bucket& bucket, std::uint16_t low, Chunk::const_iterator at, std::size_t c);
    // The first offset held in the buckets from high on.
    bool FirstFrom(std::size_t high, std::int32_t& following) const;

    std::vector<Bucket> Buckets;
    // Which buckets hold an offset, a bit each, so that looking for the next
    // offset past empty buckets costs a word for 64 of them.
    std::vector<std::uint64_t> Held;
};
