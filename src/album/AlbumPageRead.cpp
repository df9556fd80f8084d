// The page codec's reading: a page record loaded into the current-page fields.
#include "AlbumFields.h"
#include "AlbumFormat.h"
#include "AlbumPageCodec.h"
#include "AlbumRecords.h"
#include "Albumdef.h"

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
    bool& HeaderRead;

    bool NextPageOffset(std::int32_t offset) {
        Album.NextPageOffset = offset;
        return true;
    }
    bool MaskValue(std::int32_t value, std::int32_t) {
        Album.PageStyle = TakeStyle(value);
        Album.SlotMask = Album.ValueToMask(value);
        HeaderRead = true;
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

bool TAlbumDef::PageCodec::Read(std::int32_t n, bool& headerRead) {
    const bool version2 = Album.FileVersion > Version1;
    if (!version2)
        LoadVersion1Header(n);
    FieldReader fields{Album};
    RecordReader reader{Album, headerRead};
    return DecodePageRecord(fields, reader, version2);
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
