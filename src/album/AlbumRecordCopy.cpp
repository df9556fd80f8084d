// Copying a page record from the file being read into the file being saved
// byte for byte, when loading it into the current-page fields and writing it
// again would give back the very same bytes: a save's way for the pages that
// are neither the current page nor the last one read.
#include <algorithm>

#include "AlbumChain.h"
#include "AlbumCursor.h"
#include "AlbumFields.h"
#include "AlbumFormat.h"
#include "AlbumPageCodec.h"
#include "AlbumRecordCopy.h"
#include "AlbumRecords.h"

using namespace AlbumFormat;

namespace {

// Takes a version 2 record as it is decoded, keeping nothing but its
// next-page offset and slots, while it is in the written form.
struct TWrittenRecord {
    std::int32_t Next = 0;
    std::int32_t Slots = 0;

    bool NextPageOffset(std::int32_t offset) {
        Next = offset;
        return true;
    }
    bool MaskValue(std::int32_t value) {
        Slots = SlotBitsOfMaskValue(value);
        return TWrittenForm::MaskValue(value);
    }
    bool SlotText(int, int k, const TTextBytes& text) {
        return text.Read() && (k != 0 || TWrittenForm::SlotWritten(text.Length)) &&
               TWrittenForm::TextReadsWhole(text.Bytes, text.Length, text.End);
    }
    bool ListCount(int, const TListCount& found) { return found.Believed() && TWrittenForm::ListCount(found.Count); }
    bool ListText(int, std::int32_t, const TTextBytes& text) {
        return text.Read() && TWrittenForm::TextReadsWhole(text.Bytes, text.Length, text.End);
    }
};

} // namespace

// Only a record that the reader's window holds is looked at.
bool TAlbumDef::Save::RecordCopy::Scan(TAlbumDef& album, std::int32_t n) {
    if (album.FileVersion != album.CurrentVersion)
        return false;
    const auto offset = static_cast<std::int32_t>(album.PageOffsets->Get(n - 1));
    FieldReader fields{album};
    if (!fields.SeekRecord(offset))
        return false;
    return album.Reading().LookAtRecord(offset, TAlbumFileReader::RecordWindow, fields.LikelyRecordSize(),
                                        [this, &album](const std::uint8_t* bytes, std::size_t available) {
                                            // Its cell comes in while the record is walked.
                                            if (bytes && available >= NextPageWordSize)
                                                album.PageIndex.Foresee(GetNextPageOffset(bytes));
                                            if (!bytes)
                                                return std::size_t{0};
                                            TAlbumCursor cursor(bytes, available);
                                            TWrittenRecord scan;
                                            if (!DecodePageRecord(cursor, scan, true))
                                                return std::size_t{0};
                                            Bytes = bytes;
                                            Size = cursor.Position();
                                            NextPageOffset = scan.Next;
                                            SlotBits = scan.Slots;
                                            return Size;
                                        });
}

// The bytes counted, the next page learned, a list for every slot the
// record holds.
void TAlbumDef::Save::RecordCopy::Pass(TAlbumDef& album, std::int32_t n) const {
    album.Reading().SkipCounted(Size);
    Chain{album}.LearnNext(n, NextPageOffset);
    for (int s = 0; s < SlotCount; ++s)
        if ((SlotBits >> s & 1) != 0)
            PageCodec{album}.KeepSlotList(s);
}

// The page is placed and linked as WritePage does it, and its record
// written as read but for the next-page offset.
bool TAlbumDef::Save::RecordCopy::Write(TAlbumDef& album, std::int32_t n) const {
    TAlbumFileWriter& out = album.SaveWriter;
    std::int32_t position = 0;
    Chain chain{album};
    if (!chain.Place(n, out, Chain::NextRecord::Follows, position))
        return false;
    std::uint8_t next[NextPageWordSize];
    PutNextPageOffset(next, chain.NextPageOffsetOf(n, position, Size, Chain::NextRecord::Follows));
    return out.Put(next, sizeof next) && out.Put(Bytes + sizeof next, Size - sizeof next) &&
           chain.Link(n, out, Chain::NextRecord::Follows, position, Size);
}
