// The page index: learning where the pages of the file being read lie.
#include "AlbumPageIndex.h"

#include "AlbumChain.h"
#include "AlbumFormat.h"
#include "Albumdef.h"

using namespace AlbumFormat;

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

// DataOffset stays AlbumFile's while a save writes another file.
bool TAlbumDef::Chain::Learn(std::int32_t offset) {
    return Album.PageIndex.Learn(offset, Album.DataOffset, Album.AlbumFileSize);
}

// Reading the pages in order learns where each next one lies here, with no
// walk: page n's next-page offset, when the index ends at page n.
void TAlbumDef::Chain::LearnNext(std::int32_t n, std::int32_t next) {
    if (next != 0 && Album.PageOffsets->Count() == n && n < Album.PageCount)
        Learn(next);
}

bool TAlbumDef::CompletePageIndex() {
    Status = {};
    if (FileVersion < CurrentVersion || !AlbumFile)
        return false;
    std::int32_t offset = 0;
    if (PageOffsets->Count() == 0) {
        offset = FirstPageOffset;
        if (offset != 0 && PageOffsets->Count() < PageCount && !Chain{*this}.Learn(offset))
            return false;
    } else {
        offset = static_cast<std::int32_t>(PageOffsets->Get(PageOffsets->Count() - 1));
    }
    // The reader's blocks grow while the chain runs forward through them. A
    // walk reads no page, so what it reads is not counted as page bytes.
    TAlbumFileReader& reader = Reading();
    while (offset != 0) {
        reader.Seek(offset);
        reader.Expect(offset, NextPageWordSize);
        const std::uint8_t* record = reader.Take(NextPageWordSize);
        if (!record)
            break;
        const std::int32_t next = GetNextPageOffset(record);
        if (PageOffsets->Count() >= PageCount || next == 0 || !Chain{*this}.Learn(next) ||
            PageOffsets->Count() >= PageCount)
            break;
        offset = next;
    }
    return PageOffsets->Count() >= PageCount;
}
