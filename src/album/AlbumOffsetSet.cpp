#include "AlbumOffsetSet.h"

#include <algorithm>

std::size_t TOffsetSet::ChunkFor(std::int32_t offset) const {
    const auto after = std::upper_bound(Chunks.begin(), Chunks.end(), offset,
                                        [](std::int32_t value, const Chunk& chunk) { return value < chunk.front(); });
    return after == Chunks.begin() ? 0 : static_cast<std::size_t>(after - Chunks.begin()) - 1;
}

// Beyond the last offset held: where a chain in page order learns every offset.
bool TOffsetSet::BeyondAll(std::int32_t offset) const { return Chunks.empty() || offset > Chunks.back().back(); }

bool TOffsetSet::Contains(std::int32_t offset) const {
    if (BeyondAll(offset))
        return false;
    const Chunk& chunk = Chunks[ChunkFor(offset)];
    return std::binary_search(chunk.begin(), chunk.end(), offset);
}

bool TOffsetSet::Following(std::int32_t offset, std::int32_t& following) const {
    if (Chunks.empty() || offset >= Chunks.back().back())
        return false;
    const std::size_t c = ChunkFor(offset);
    const auto next = std::upper_bound(Chunks[c].begin(), Chunks[c].end(), offset);
    if (next != Chunks[c].end()) {
        following = *next;
        return true;
    }
    if (c + 1 == Chunks.size())
        return false;
    following = Chunks[c + 1].front();
    return true;
}

void TOffsetSet::AddChunk(std::size_t at, Chunk::const_iterator first, Chunk::const_iterator last) {
    Chunk chunk;
    chunk.reserve(ChunkCapacity);
    chunk.assign(first, last);
    Chunks.insert(Chunks.begin() + static_cast<std::ptrdiff_t>(at), std::move(chunk));
}

// An offset already held is kept once. A full chunk takes no more: an offset at either end of it starts a chunk
// of its own, one in the middle splits it in halves.
void TOffsetSet::Insert(std::int32_t offset) {
    const Chunk one{offset};
    if (BeyondAll(offset)) {
        if (Chunks.empty() || Chunks.back().size() == ChunkCapacity)
            AddChunk(Chunks.size(), one.begin(), one.end());
        else
            Chunks.back().push_back(offset);
        return;
    }
    std::size_t c = ChunkFor(offset);
    auto at = std::lower_bound(Chunks[c].begin(), Chunks[c].end(), offset);
    if (at != Chunks[c].end() && *at == offset)
        return;
    if (Chunks[c].size() == ChunkCapacity) {
        if (at == Chunks[c].end() || at == Chunks[c].begin()) {
            AddChunk(at == Chunks[c].end() ? c + 1 : c, one.begin(), one.end());
            return;
        }
        const auto half = Chunks[c].begin() + static_cast<std::ptrdiff_t>(ChunkCapacity / 2);
        const bool upper = at >= half;
        const auto index = at - (upper ? half : Chunks[c].begin());
        AddChunk(c + 1, half, Chunks[c].cend());
        Chunks[c].resize(ChunkCapacity / 2);
        c += upper ? 1 : 0;
        at = Chunks[c].begin() + index;
    }
    Chunks[c].insert(at, offset);
}
