#include "AlbumSeenRecords.h"

#include <algorithm>

// At most two cells a page, 4 B, whatever the records weigh.
void TSeenRecords::Cover(std::int64_t fileSize, std::int32_t pages) {
    const std::int64_t size = std::max<std::int64_t>(fileSize, 0);
    const std::int64_t cells = 2 * std::max<std::int64_t>(pages, 1);
    Shift = SmallestShift;
    while (Shift < LargestShift && (size >> Shift) > cells)
        ++Shift;
    Cells.assign(static_cast<std::size_t>(size >> Shift) + 1, 0);
    Others.Clear();
}

void TSeenRecords::Forget() {
    std::fill(Cells.begin(), Cells.end(), 0);
    Others.Clear();
}
