// Loading a page into the current-page fields, and storing it back in place
// or by a full save.
#include "AlbumFormat.h"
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

// A damaged page count may be the largest int32, so n - 1 is compared with it
// rather than n with PageCount + 1.
bool TAlbumDef::ReadPage(std::int32_t n) {
    if (!AlbumFile || AlbumFileRefused || n < 1 || n - 1 > PageCount)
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
    if (!SeekAlbumFile(static_cast<std::int32_t>(PageOffsets->Get(n - 1))) || !ReadPageHeader(n))
        return false;
    if (NextPageOffset != 0 && PageOffsets->Count() == n && n < PageCount)
        LearnPageOffset(NextPageOffset);
    for (int s = 0; s < SlotCount; ++s)
        if (SlotMask[static_cast<std::size_t>(s)] == '1' && !ReadSlotBlock(s))
            return false;
    CurrentPage = n;
    return true;
}

bool TAlbumDef::ReadPageHeader(std::int32_t n) {
    if (FileVersion > Version1) {
        std::int32_t value = 0;
        if (!ReadInt32(NextPageOffset) || !ReadInt32(value))
            return false;
        PageStyle = DecodePageStyle(value);
        SlotMask = ValueToMask(value);
        return true;
    }
    if (PageOffsets->Count() > n)
        NextPageOffset = static_cast<std::int32_t>(PageOffsets->Get(n));
    PageStyle = DefaultPageStyle;
    SlotMask = Version1SlotMask;
    return true;
}

bool TAlbumDef::ReadSlotBlock(int s) {
    for (int k = 0; k < SlotTextCount; ++k)
        if (!ReadCountedString(SlotText[k][s]))
            return false;
    if (!ReadListCount(SlotListCount[s]))
        return false;
    if (!SlotList[s])
        SlotList[s] = new TStringList;
    for (std::int32_t i = 0; i < SlotListCount[s]; ++i) {
        AnsiString text;
        if (!ReadCountedString(text))
            return false;
        SlotList[s]->Add(text);
    }
    return true;
}

// A page that cannot be written is refused before a save or a conversion
// changes the file.
bool TAlbumDef::StorePage(std::int32_t n) {
    if (!AlbumFile || AlbumFileRefused || n < 1 || n - 1 > PageCount || !CurrentPageFits())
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
    const bool atEnd = n > PageCount || PageOffsets->Get(n - 1) < LastRecordOffset;
    if (atEnd ? std::fseek(AlbumFile, 0, SEEK_END) != 0
              : std::fseek(AlbumFile, static_cast<long>(PageOffsets->Get(n - 1)), SEEK_SET) != 0)
        return false;
    // The page counts as stored only once it has reached the file. The flush
    // comes after a failed write too: reads may follow without a seek.
    const bool written = WritePage(n, AlbumFile);
    if (std::fflush(AlbumFile) != 0 || !written)
        return false;
    AlbumFileSize = FileSizeOf(AlbumFile);
    return true;
}
