// The page record's codec: a record read from AlbumFile into the current-page
// fields, and the current page laid out as the record that is written.
#pragma once

#include <cstdint>

#include "Albumdef.h"

struct TAlbumDef::PageCodec {
    TAlbumDef& Album;

    // The current-page fields as an empty page.
    void Reset();
    // Page n's record, at the reader's position, into the fields;
    // headerRead tells whether its next-page offset and mask value were.
    bool Read(std::int32_t n, bool& headerRead);
    // Every slot that a page holds has a list, if an empty one.
    void KeepSlotList(int s);

    // Whether every text of the current page can be written: a check made
    // before anything is written.
    bool Fits();
    // The record in Album.PageRecord, its next-page offset still to be set;
    // SlotMask and the list counts then as written.
    bool Build();

private:
    struct RecordReader;
    struct CurrentRecord;
    struct RecordSize;
    struct RecordCursor;

    void LoadVersion1Header(std::int32_t n);
    AnsiString OccupiedSlots() const;
    std::int32_t ListSizeOf(int s) const;
};
