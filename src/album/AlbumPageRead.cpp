// Loading a page into the current-page fields, and storing it back in place
// or by a full save.
#include "AlbumFormat.h"
#include "AlbumMaskValue.h"
#include "Albumdef.h"
#include "Files.h"

using namespace AlbumFormat;

void TAlbumDef::ResetCurrentPage() {
    NextPageOffset = 0;
    SlotMask = EmptySlotMask;
    PageStyle = DefaultPageStyle;
    for (int s = 0; s < SlotCount; ++s) {
        for (int k = 0; k < SlotTextCount; ++k)
            SlotText[k][s].clear();
        SlotListCount[s] = 0;
        if (SlotList[s])
            SlotList[s]->Clear();
        delete SlotImage[s];
        SlotImage[s] = nullptr;
    }
}

// Reads each element of page n's record into the current-page fields.
struct TAlbumDef::PageReader {
    TAlbumDef& Album;
    std::int32_t n;

    bool NextPageOffset() { return Album.ReadInt32(Album.NextPageOffset); }
    bool MaskValue(std::int32_t& slots) {
        std::int32_t value = 0;
        if (!Album.ReadInt32(value))
            return false;
        Album.PageStyle = TakeStyle(value);
        Album.SlotMask = Album.ValueToMask(value);
        slots = SlotBitsOf(Album.SlotMask.c_str());
        Album.LearnNextPage(n, Album.NextPageOffset);
        return true;
    }
    bool SlotText(int s, int k) { return Album.ReadCountedString(Album.SlotText[k][s]); }
    bool ListCount(int s, std::int32_t& count) {
        if (!Album.ReadListCount(Album.SlotListCount[s]))
            return false;
        Album.KeepSlotList(s);
        count = Album.SlotListCount[s];
        return true;
    }
    bool ListText(int s, std::int32_t) {
        AnsiString text;
        if (!Album.ReadCountedString(text))
            return false;
        Album.SlotList[s]->Add(text);
        return true;
    }
};

// A damaged page count may be the largest int32, so n - 1 is compared with it
// rather than n with PageCount + 1.
bool TAlbumDef::ReadPage(std::int32_t n) {
    if (!AlbumFile || !Open.MayRead() || n < 1 || n - 1 > PageCount)
        return false;
    ResetCurrentPage();
    if (n > PageCount) {
        if (!StorePage(n))
            return false;
        CurrentPage = n;
        return true;
    }
    if (PageOffsets->Count() < n) {
        CompletePageIndex();
        if (PageOffsets->Count() < n)
            return false;
    }
    if (!SeekAlbumFile(static_cast<std::int32_t>(PageOffsets->Get(n - 1))))
        return false;
    const bool version2 = FileVersion > Version1;
    if (!version2)
        LoadVersion1PageHeader(n);
    PageReader reader{*this, n};
    if (!WalkPageRecord(reader, version2))
        return false;
    CurrentPage = n;
    return true;
}

// Every slot that a page holds has a list, if an empty one.
void TAlbumDef::KeepSlotList(int s) {
    if (!SlotList[s])
        SlotList[s] = new TStringList;
}

// A version 1 record has no header: the next page comes from the offset
// table, the style is the album's default, and the slots are always the same.
void TAlbumDef::LoadVersion1PageHeader(std::int32_t n) {
    if (PageOffsets->Count() > n)
        NextPageOffset = static_cast<std::int32_t>(PageOffsets->Get(n));
    PageStyle = DefaultPageStyle;
    SlotMask = Version1SlotMask;
}

// A page that cannot be written is refused before a save or a conversion
// changes the file.
bool TAlbumDef::StorePage(std::int32_t n) {
    if (!Open.MayStore() || !AlbumFile || n < 1 || n - 1 > PageCount || !CurrentPageFits())
        return false;
    if (n > PageCount && FileVersion != CurrentVersion)
        return ConvertBeforeNewPage() && StoreInPlace(n);
    if (n < PageCount || FileVersion != CurrentVersion)
        return SaveAlbum(FileName, FileName);
    return StoreInPlace(n);
}

// A new page is appended. The last page is rewritten at its own offset when
// its record is the last in the file, where it may grow; otherwise it would
// overwrite the record after it, so it moves to the end of the file instead.
bool TAlbumDef::StoreInPlace(std::int32_t n) {
    if (n <= PageCount && PageOffsets->Count() < n)
        return false;
    const bool atEnd = n > PageCount || PageIndex.RecordFollows(static_cast<std::int32_t>(PageOffsets->Get(n - 1)));
    TAlbumFileWriter& out = WriterFor(AlbumFile);
    if (!(atEnd ? out.SeekEnd() : out.Seek(PageOffsets->Get(n - 1))))
        return false;
    // The page counts as stored only once it has reached the file. The flush
    // comes after a failed write too, before the reader seeks and reads.
    const bool written = WritePage(n, AlbumFile);
    if (!out.Commit() || !written)
        return false;
    AlbumFileSize = FileSizeOf(AlbumFile);
    return true;
}
