// Writing page n's record: the chain places it and links it, keeping the
// index header, the offset list and the previous page's next-page offset
// right; the page codec lays the current page out as the record.
#include "AlbumChain.h"
#include "AlbumFields.h"
#include "AlbumFormat.h"
#include "AlbumPageCodec.h"
#include "AlbumRecords.h"
#include "Albumdef.h"

using namespace AlbumFormat;

// Page n's offset is the writer's position, where the stream is left for
// the record. Refused, writing nothing: a file that did not open as an album, a
// page number outside 1 to PageCount + 1, a page whose predecessor is not
// known, or, when the offset list gives the next-page offset, a page before
// the last whose successor is not known (its record would end the chain).
bool TAlbumDef::Chain::Place(std::int32_t n, TAlbumFileWriter& out, NextRecord next, std::int32_t& position) {
    const std::int64_t at = out.Position();
    if (at <= 0 || !Album.Open.MayRead() || n < 1 || n - 1 > Album.PageCount)
        return false;
    position = static_cast<std::int32_t>(at);
    const int known = Album.PageOffsets->Count();
    // A save learns each page's successor as it reads the page.
    if (next == NextRecord::AsIndexed && known < Album.PageCount)
        Album.CompletePageIndex();
    const std::int32_t needed = next == NextRecord::AsIndexed && n < Album.PageCount ? n + 1 : n - 1;
    // A refused write leaves the offset list as it found it: what its walk
    // learned is dropped again.
    if (Album.PageOffsets->Count() < needed) {
        Album.PageIndex.CutTo(known);
        return false;
    }
    // The stream is sought here, between its reading and the record's writing.
    return out.Seek(position);
}

// The record reaches the file before the index names it.
bool TAlbumDef::Chain::PutRecord(std::int32_t n, TAlbumFileWriter& out, NextRecord next, std::int32_t position,
                                 std::vector<std::uint8_t>& record) {
    PutNextPageOffset(record.data(), NextPageOffsetOf(n, position, record.size(), next));
    return out.Put(record.data(), record.size()) && Link(n, out, next, position, record.size());
}

// Once the record of page n lies at position, the offset list and the file's
// index are made to name it: first the link that leads to it, then the last
// page offset, then the page count, so that a write cut short leaves at worst
// a chain that runs on past the page count, which the store never follows.
// In the album file the record is flushed first; the file a save writes is
// not the album until it is complete. The stream is left at the record's end.
bool TAlbumDef::Chain::Link(std::int32_t n, TAlbumFileWriter& out, NextRecord next, std::int32_t position,
                            std::size_t size) {
    if (!out.Commit())
        return false;
    const bool listChanged = Album.PageIndex.Place(n, position, out.WritesReadFile());
    // Written one after another, the previous record points here already;
    // otherwise its next-page offset, its first word, is set.
    if (listChanged && n >= 2 && next == NextRecord::AsIndexed) {
        const auto previous = static_cast<std::int32_t>(Album.PageOffsets->Get(n - 2));
        if (!out.PutInt32At(previous, position))
            return false;
    }
    return WriteIndexWords(n, out, position) && out.Seek(position + static_cast<std::int64_t>(size));
}

// The first and last page offsets and the page count, each in memory and then
// in the header, where page n at position changes them.
bool TAlbumDef::Chain::WriteIndexWords(std::int32_t n, TAlbumFileWriter& out, std::int32_t position) {
    TAlbumDef& a = Album;
    if (n == 1 && position != a.FirstPageOffset) {
        a.FirstPageOffset = position;
        if (!out.PutInt32At(a.IndexOffset + FirstPageWord, position))
            return false;
    }
    if (n >= a.PageCount && position != a.LastPageOffset) {
        a.LastPageOffset = position;
        if (!out.PutInt32At(a.IndexOffset + LastPageWord, position))
            return false;
    }
    if (n > a.PageCount) {
        a.PageCount = n;
        return out.PutInt32At(a.IndexOffset + PageCountWord, a.PageCount);
    }
    return true;
}

// The next page is the one the offset list holds after page n, or, when the
// pages are written one after another, the one that begins where this record ends.
std::int32_t TAlbumDef::Chain::NextPageOffsetOf(std::int32_t n, std::int32_t position, std::size_t size,
                                                NextRecord next) const {
    if (next == NextRecord::Follows)
        return n < Album.PageCount ? static_cast<std::int32_t>(position + static_cast<std::int64_t>(size)) : 0;
    return n >= Album.PageOffsets->Count() ? 0 : static_cast<std::int32_t>(Album.PageOffsets->Get(n));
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
    std::int32_t MaskValue() const { return Album.MaskToValue(Mask) + StyleBitsOf(Album.PageStyle); }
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
