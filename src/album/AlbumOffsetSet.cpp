#include "AlbumOffsetSet.h"

#include <algorithm>

bool TOffsetSet::Contains(std::int32_t offset) const {
    if (!Ascending.empty() && offset <= Ascending.back() &&
        std::binary_search(Ascending.begin(), Ascending.end(), offset))
        return true;
    return !OutOfOrder.empty() && OutOfOrder.count(offset) != 0;
}

void TOffsetSet::Insert(std::int32_t offset) {
    if (Ascending.empty() || offset > Ascending.back())
        Ascending.push_back(offset);
    else
        OutOfOrder.insert(offset);
}

void TOffsetSet::Clear() {
    Ascending.clear();
    OutOfOrder.clear();
}
