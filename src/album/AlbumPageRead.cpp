// Loading a page into the current-page fields, and storing it back in place
// or by a full save.
#include "AlbumChain.h"
#include "AlbumFields.h"
#include "AlbumFormat.h"
#include "AlbumPageCodec.h"
#include "AlbumRecords.h"
#include "AlbumSave.h"
#include "Albumdef.h"
#include "Files.h"

using namespace AlbumFormat;

void TAlbumDef::PageCodec::Reset() {
    TAlbumDef& a = Album;
    a.NextPageOffset = 0;
    a.SlotMask = EmptySlotMask;
    a.PageStyle = a.DefaultPageStyle;
    for (int s = 0; s < SlotCount; ++s) {
        for (int k = 0; k < SlotTextCount; ++k)
            a.SlotText[k][s].clear();
        a.SlotListCount[s] = 0;
        if (a.SlotList[s])
            a.SlotList[s]->Clear();
        delete a.SlotImage[s];
        a.SlotImage[s] = nullptr;
    }
}

// Puts each element of page n's record into the current-page fields.
struct TAlbumDef::PageCodec::RecordReader {
    TAlbumDef& Album;
    std::int32_t n;

    bool NextPageOffset(std::int32_t offset) {
        Album.NextPageOffset = offset;
        return true;
    }
    bool MaskValue(std::int32_t value) {
        Album.PageStyle = TakeStyle(value);
        Album.SlotMask = Album.ValueToMask(value);
        Chain{Album}.LearnNext(n, Album.NextPageOffset);
        return true;
    }
    bool SlotText(int s, int k, const TTextBytes& text) {
        AssignStoredText(Album.SlotText[k][s], text);
        return text.Read();
    }
    bool ListCount(int s, const TListCount& found) {
        if (found.What != TListCount::Found::CutOff)
            Album.SlotListCount[s] = found.Count;
        if (!found.Believed())
            return false;
        PageCodec{Album}.KeepSlotList(s);
        return true;
    }
    bool ListText(int s, std::int32_t, const TTextBytes& text) {
        if (!text.Read())
            return false;
        Album.SlotList[s]->Add(StoredText(text));
        return true;
    }
};

bool TAlbumDef::PageCodec::Read(std::int32_t n) {
    const bool version2 = Album.FileVersion > Version1;
    if (!version2)
        LoadVersion1Header(n);
    FieldReader fields{Album};
    RecordReader reader{Album, n};
    return DecodePageRecord(fields, reader, version2);
}

// A damaged page count may be the largest int32, so n - 1 is compared with it
// rather than n with PageCount + 1.
bool TAlbumDef::ReadPage(std::int32_t n) {
    if (!AlbumFile || !Open.MayRead() || n < 1 || n - 1 > PageCount)
        return false;
    PageCodec{*this}.Reset();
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
    if (!FieldReader{*this}.SeekRecord(static_cast<std::int32_t>(PageOffsets->Get(n - 1))) || !PageCodec{*this}.Read(n))
        return false;
    CurrentPage = n;
    return true;
}

void TAlbumDef::PageCodec::KeepSlotList(int s) {
    if (!Album.SlotList[s])
        Album.SlotList[s] = new TStringList;
}

// A version 1 record has no header: the next page comes from the offset
// table, the style is the album's default, and the slots are always the same.
void TAlbumDef::PageCodec::LoadVersion1Header(std::int32_t n) {
    if (Album.PageOffsets->Count() > n)
        Album.NextPageOffset = static_cast<std::int32_t>(Album.PageOffsets->Get(n));
    Album.PageStyle = Album.DefaultPageStyle;
    Album.SlotMask = Version1SlotMask;
}

// A page that cannot be written is refused before a save or a conversion
// changes the file.
bool TAlbumDef::StorePage(std::int32_t n) {
    if (!Open.MayStore() || !AlbumFile || n < 1 || n - 1 > PageCount || !PageCodec{*this}.Fits())
        return false;
    if (n > PageCount && FileVersion != CurrentVersion)
        return Save{*this}.ConvertBeforeNewPage() && Chain{*this}.StoreInPlace(n);
    if (n < PageCount || FileVersion != CurrentVersion)
        return SaveAlbum(FileName, FileName);
    return Chain{*this}.StoreInPlace(n);
}

// A new page is appended. The last page is rewritten at its own offset when
// its record is the last in the file, where it may grow; otherwise it would
// overwrite the record after it, so it moves to the end of the file instead.
bool TAlbumDef::Chain::StoreInPlace(std::int32_t n) {
    const TList& offsets = *Album.PageOffsets;
    if (n <= Album.PageCount && offsets.Count() < n)
        return false;
    const bool atEnd =
        n > Album.PageCount || Album.PageIndex.RecordFollows(static_cast<std::int32_t>(offsets.Get(n - 1)));
    TAlbumFileWriter& out = FieldWriter{Album}.For(Album.AlbumFile);
    if (!(atEnd ? out.SeekEnd() : out.Seek(offsets.Get(n - 1))))
        return false;
    // The page counts as stored only once it has reached the file. The flush
    // comes after a failed write too, before the reader seeks and reads.
    const bool written = Album.WritePage(n, Album.AlbumFile);
    return out.Commit() && written;
}
