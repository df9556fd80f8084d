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
#include "AlbumWrittenForm.h"

using namespace AlbumFormat;

namespace {

// Walks a version 2 record in memory, as far as the bytes given hold it, and
// answers whether it is whole and in the written form.
class TRecordAsWritten {
public:
    TRecordAsWritten(const std::uint8_t* bytes, std::size_t available) : Cursor(bytes, available) {}

    std::size_t Size() const { return Cursor.Position(); }
    std::int32_t NextOffset() const { return Next; }
    std::int32_t SlotBits() const { return Slots; }

    bool NextPageOffset() { return Cursor.Int32(Next); }
    bool MaskValue(std::int32_t& slots) {
        std::int32_t value = 0;
        if (!Cursor.Int32(value) || !TWrittenForm::MaskValue(value))
            return false;
        slots = Slots = SlotBitsOfMaskValue(value);
        return true;
    }
    bool SlotText(int, int k) {
        std::size_t length = 0;
        const std::uint8_t* text = Cursor.Text(length);
        return text && (k != 0 || TWrittenForm::SlotWritten(length)) &&
               TWrittenForm::TextReadsWhole(text, length, Cursor.End());
    }
    bool ListCount(int, std::int32_t& count) { return Cursor.Int32(count) && TWrittenForm::ListCount(count); }
    bool ListText(int, std::int32_t) {
        std::size_t length = 0;
        const std::uint8_t* text = Cursor.Text(length);
        return text && TWrittenForm::TextReadsWhole(text, length, Cursor.End());
    }

private:
    TAlbumCursor Cursor;
    std::int32_t Next = 0;
    std::int32_t Slots = 0;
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
                                            TRecordAsWritten scan(bytes, available);
                                            if (!bytes || !WalkPageRecord(scan, true))
                                                return std::size_t{0};
                                            Bytes = bytes;
                                            Size = scan.Size();
                                            NextPageOffset = scan.NextOffset();
                                            SlotBits = scan.SlotBits();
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
