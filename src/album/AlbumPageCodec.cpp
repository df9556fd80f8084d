// The page record's codec: a record read from AlbumFile into the current-page
// fields, and the current page laid out as the record that is written.
#include "AlbumPageCodec.h"

#include "AlbumFields.h"
#include "AlbumFormat.h"
#include "AlbumLists.h"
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
        Album.SlotMask = MaskTextOf(value);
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

// Counts the bytes of a record, refusing a text or a list that is too long.
struct TAlbumDef::PageCodec::RecordSize {
    std::size_t Bytes = 0;

    bool Int32(std::int32_t) {
        Bytes += Int32Size;
        return true;
    }
    bool Text(const AnsiString& text) {
        Bytes += CountedStringSize(text.size());
        return FieldWriter::TextFits(text);
    }
    bool ListCount(std::int32_t count) {
        Bytes += Int32Size;
        return FieldWriter::ListFits(count);
    }
};

// Lays the fields out in memory that has room for them.
struct TAlbumDef::PageCodec::RecordCursor {
    std::uint8_t* At;

    bool Int32(std::int32_t value) {
        PutInt32(At, value);
        At += Int32Size;
        return true;
    }
    bool Text(const AnsiString& text) {
        At = EncodeCountedString(text.data(), text.size(), At);
        return true;
    }
    bool ListCount(std::int32_t count) { return Int32(count); }
};

// The slots a record holds: those the written form keeps.
AnsiString TAlbumDef::PageCodec::OccupiedSlots() const {
    AnsiString mask = EmptySlotMask;
    for (int s = 0; s < SlotCount; ++s)
        if (TWrittenForm::SlotWritten(Album.SlotText[0][s].size()))
            mask[static_cast<std::size_t>(s)] = '1';
    return mask;
}

// The current page as the record to write: the slots of mask, the mask
// value from them and the page style, and each slot's list with its count as
// it now stands; the next-page offset is filled in once the record's place is
// known.
struct TAlbumDef::PageCodec::CurrentRecord {
    const PageCodec& Codec;
    const TAlbumDef& Album;
    const AnsiString& Mask;

    std::int32_t NextPageOffset() const { return 0; }
    std::int32_t MaskValue() const { return MaskTextValue(Mask) + StyleBitsOf(Album.PageStyle); }
    const AnsiString& SlotText(int s, int k) const { return Album.SlotText[k][s]; }
    std::int32_t ListSize(int s) const { return Codec.ListSizeOf(s); }
    const AnsiString& ListText(int s, std::int32_t i) const { return Album.SlotList[s]->Get(static_cast<int>(i)); }
};

bool TAlbumDef::PageCodec::Fits() {
    const AnsiString mask = OccupiedSlots();
    RecordSize size;
    return EncodePageRecordOf(CurrentRecord{*this, Album, mask}, size);
}

// The record is built whole before it is written, with its next-page offset
// still to be filled in. Its size is taken first, refusing a text too long
// before anything changes, so that it is laid out in memory in one go.
bool TAlbumDef::PageCodec::Build() {
    const AnsiString mask = OccupiedSlots();
    const CurrentRecord record{*this, Album, mask};
    RecordSize size;
    if (!EncodePageRecordOf(record, size))
        return false;
    Album.SlotMask = mask;
    Album.PageRecord.resize(size.Bytes);
    RecordCursor cursor{Album.PageRecord.data()};
    EncodePageRecordOf(record, cursor);
    for (int s = 0; s < SlotCount; ++s)
        if (Album.SlotMask[static_cast<std::size_t>(s)] == '1')
            Album.SlotListCount[s] = ListSizeOf(s);
    return true;
}

std::int32_t TAlbumDef::PageCodec::ListSizeOf(int s) const {
    return Album.SlotList[s] ? Album.SlotList[s]->GetCount() : 0;
}
