// The page index: the offsets learned of where the pages of the file being
// read lie, and the records seen.
#include "AlbumPageIndex.h"

void TPageIndex::Clear() {
    Offsets.Clear();
    Seen = TSeenRecords();
    LastRecord = 0;
}

bool TPageIndex::Place(std::int32_t n, std::int32_t position, bool inReadFile) {
    if (n == Offsets.Count() + 1) {
        Offsets.Add(position);
    } else if (Offsets.Get(n - 1) == position) {
        return false;
    } else {
        Offsets.Put(n - 1, position);
    }
    if (inReadFile)
        See(position);
    return true;
}

void TPageIndex::CutTo(int count) {
    if (Offsets.Count() <= count)
        return;
    while (Offsets.Count() > count)
        Offsets.Delete(Offsets.Count() - 1);
    Relearn();
}

void TPageIndex::Relearn() {
    Seen.Forget();
    LastRecord = 0;
    for (int i = 0; i < Offsets.Count(); ++i)
        See(static_cast<std::int32_t>(Offsets.Get(i)));
}
