#include "AlbumOffsetSet.h"

#include <algorithm>

std::size_t TOffsetSet::ChunkFor(std::int32_t offset) const {
    const auto after = std::upper_bound(Chunks.begin(), Chunks.end(), offset,
                                        [](std::int32_t value, const Chunk& chunk) { return value < chunk.Front; });
    return after == Chunks.begin() ? 0 : static_cast<std::size_t>(after - Chunks.begin()) - 1;
}

// Beyond the last offset held: where a chain in page order learns every offset.
bool TOffsetSet::BeyondAll(std::int32_t offset) const { return Chunks.empty() || offset > Chunks.back().Back(); }

bool TOffsetSet::Following(std::int32_t offset, std::int32_t& following) const {
    if (Chunks.empty() || offset >= Chunks.back().Back())
        return false;
    const std::size_t c = ChunkFor(offset);
    const Chunk& chunk = Chunks[c];
    if (offset < chunk.Front) {
        following = chunk.Front;
        return true;
    }
    if (chunk.High == HighOf(offset)) {
        const auto next = std::upper_bound(chunk.Low.begin(), chunk.Low.end(), LowOf(offset));
        if (next != chunk.Low.end()) {
            following = OffsetOf(chunk.High, *next);
            return true;
        }
    }
    if (c + 1 == Chunks.size())
        return false;
    following = Chunks[c + 1].Front;
    return true;
}

void TOffsetSet::AddChunk(std::size_t at, std::int32_t high, std::vector<std::uint16_t> low) {
    const std::int32_t front = OffsetOf(high, low.front());
    Chunks.insert(Chunks.begin() + static_cast<std::ptrdiff_t>(at), Chunk{high, std::move(low), front});
}

// Chunk c, should there be one, begins after offset and nothing lies between.
void TOffsetSet::PutBefore(std::size_t c, std::int32_t offset) {
    if (c < Chunks.size() && Chunks[c].High == HighOf(offset) && !Chunks[c].Full()) {
        Chunks[c].Low.insert(Chunks[c].Low.begin(), LowOf(offset));
        Chunks[c].Front = offset;
    } else {
        AddChunk(c, HighOf(offset), {LowOf(offset)});
    }
}

// An offset that no chunk of its high bits may take, or one at the end of a
// full chunk, goes to the front of the next chunk or starts one of its own;
// one in the middle of a full chunk splits it in halves.
bool TOffsetSet::Insert(std::int32_t offset) {
    if (BeyondAll(offset)) {
        if (Chunks.empty() || Chunks.back().Full() || Chunks.back().High != HighOf(offset))
            AddChunk(Chunks.size(), HighOf(offset), {LowOf(offset)});
        else
            Chunks.back().Low.push_back(LowOf(offset));
        return true;
    }
    std::size_t c = ChunkFor(offset);
    if (offset < Chunks[c].Front || Chunks[c].High != HighOf(offset)) {
        PutBefore(offset < Chunks[c].Front ? c : c + 1, offset);
        return true;
    }
    auto at = std::lower_bound(Chunks[c].Low.begin(), Chunks[c].Low.end(), LowOf(offset));
    if (at != Chunks[c].Low.end() && *at == LowOf(offset))
        return false;
    if (Chunks[c].Full()) {
        if (at == Chunks[c].Low.end()) {
            PutBefore(c + 1, offset);
            return true;
        }
        const auto half = Chunks[c].Low.begin() + static_cast<std::ptrdiff_t>(ChunkCapacity / 2);
        const bool upper = at > half;
        const auto index = at - (upper ? half : Chunks[c].Low.begin());
        AddChunk(c + 1, Chunks[c].High, std::vector<std::uint16_t>(half, Chunks[c].Low.end()));
        Chunks[c].Low.resize(ChunkCapacity / 2);
        c += upper ? 1 : 0;
        at = Chunks[c].Low.begin() + index;
    }
    Chunks[c].Low.insert(at, LowOf(offset));
    return true;
}
