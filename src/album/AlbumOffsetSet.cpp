#include "AlbumOffsetSet.h"

#include <algorithm>

void TOffsetSet::Clear() {
    Buckets.clear();
    Held.clear();
}

// Marked held before the insert, which always leaves an offset in it.
TOffsetSet::Bucket& TOffsetSet::BucketOf(std::size_t high) {
    if (high >= Buckets.size()) {
        Buckets.resize(high + 1);
        Held.resize(high / 64 + 1);
    }
    Held[high / 64] |= std::uint64_t{1} << (high % 64);
    return Buckets[high];
}

std::size_t TOffsetSet::ChunkFor(const Bucket& bucket, std::uint16_t low) {
    const auto after = std::upper_bound(bucket.begin(), bucket.end(), low,
                                        [](std::uint16_t value, const Chunk& chunk) { return value < chunk.front(); });
    return after == bucket.begin() ? 0 : static_cast<std::size_t>(after - bucket.begin()) - 1;
}

bool TOffsetSet::Insert(std::int32_t offset) {
    const std::uint16_t low = LowOf(offset);
    Bucket& bucket = BucketOf(HighOf(offset));
    // Beyond all its bucket holds: where a chain in page order learns every offset.
    if (bucket.empty() || low > bucket.back().back()) {
        if (bucket.empty() || Full(bucket.back()))
            bucket.push_back(Chunk{low});
        else
            bucket.back().push_back(low);
        return true;
    }
    const std::size_t c = ChunkFor(bucket, low);
    const auto at = std::lower_bound(bucket[c].cbegin(), bucket[c].cend(), low);
    if (at != bucket[c].cend() && *at == low)
        return false;
    Put(bucket, low, at, c);
    return true;
}

// Into chunk c at at when it has room. Else one before all the bucket holds
// starts a chunk of its own, one between two chunks goes to the front of the
// next one or starts a chunk between them, and one in the middle splits the
// chunk in halves.
void TOffsetSet::Put(Bucket& bucket, std::uint16_t low, Chunk::const_iterator at, std::size_t c) {
    if (!Full(bucket[c])) {
        bucket[c].insert(at, low);
        return;
    }
    const auto index = static_cast<std::size_t>(at - bucket[c].cbegin());
    if (index == 0) {
        bucket.insert(bucket.begin() + static_cast<std::ptrdiff_t>(c), Chunk{low});
        return;
    }
    const auto next = bucket.begin() + static_cast<std::ptrdiff_t>(c + 1);
    if (index == ChunkCapacity) {
        if (Full(*next))
            bucket.insert(next, Chunk{low});
        else
            next->insert(next->begin(), low);
        return;
    }
    constexpr std::size_t half = ChunkCapacity / 2;
    bucket.insert(next, Chunk(bucket[c].begin() + half, bucket[c].end()));
    bucket[c].resize(half);
    Chunk& into = bucket[index > half ? c + 1 : c];
    into.insert(into.begin() + static_cast<std::ptrdiff_t>(index > half ? index - half : index), low);
}

bool TOffsetSet::FirstFrom(std::size_t high, std::int32_t& following) const {
    for (std::size_t word = high / 64; word < Held.size(); ++word) {
        std::uint64_t bits = Held[word];
        if (word == high / 64)
            bits &= ~std::uint64_t{0} << (high % 64);
        if (bits != 0) {
            const std::size_t held = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            following = OffsetOf(held, Buckets[held].front().front());
            return true;
        }
    }
    return false;
}

bool TOffsetSet::Following(std::int32_t offset, std::int32_t& following) const {
    if (offset < 0)
        return FirstFrom(0, following);
    const std::size_t high = HighOf(offset);
    if (high < Buckets.size() && !Buckets[high].empty()) {
        const Bucket& bucket = Buckets[high];
        const std::size_t c = ChunkFor(bucket, LowOf(offset));
        const auto next = std::upper_bound(bucket[c].begin(), bucket[c].end(), LowOf(offset));
        if (next != bucket[c].end()) {
            following = OffsetOf(high, *next);
            return true;
        }
        if (c + 1 < bucket.size()) {
            following = OffsetOf(high, bucket[c + 1].front());
            return true;
        }
    }
    return FirstFrom(high + 1, following);
}
