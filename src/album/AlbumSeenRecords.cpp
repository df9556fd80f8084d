#include "AlbumSeenRecords.h"

#include <algorithm>
#include <utility>

// At most two cells a page, 4 B, whatever the records weigh.
void TSeenRecords::Cover(std::int64_t fileSize, std::int32_t pages) {
    const std::int64_t size = std::max<std::int64_t>(fileSize, 0);
    const std::int64_t cells = 2 * std::max<std::int64_t>(pages, 1);
    Shift = SmallestShift;
    while (Shift < LargestShift && (size >> Shift) > cells)
        ++Shift;
    CellCount = static_cast<std::size_t>(size >> Shift) + 1;
    Forget();
}

void TSeenRecords::Forget() {
    Cells.clear();
    Others.Clear();
    HeldBeforeCells = 0;
}

bool TSeenRecords::InsertOther(std::int32_t offset) {
    if (!Others.Insert(offset))
        return false;
    if (Cells.empty() && CellCount != 0 && ++HeldBeforeCells == LayAfter)
        Lay();
    return true;
}

// The offsets held so far go into their cells, but for those whose cell
// another one takes.
void TSeenRecords::Lay() {
    Cells.assign(CellCount, 0);
    TOffsetSet held;
    std::swap(held, Others);
    for (std::int32_t offset = -1; held.Following(offset, offset);)
        Insert(offset);
}
