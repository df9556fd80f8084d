// Copying a page record from the file being read into the file being saved
// byte for byte, when loading it into the current-page fields and writing it
// again would give back the very same bytes: a save's way for the pages that
// are neither the current page nor the last one read.
#include "AlbumCursor.h"
#include "AlbumFormat.h"
#include "AlbumWrittenForm.h"
#include "Albumdef.h"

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
bool TAlbumDef::ScanRecordAsWritten(std::int32_t n, RecordView& view) {
    if (FileVersion != CurrentVersion)
        return false;
    const std::int64_t offset = PageOffsets->Get(n - 1);
    if (!SeekAlbumFile(static_cast<std::int32_t>(offset)))
        return false;
    std::size_t available = 0;
    const std::uint8_t* bytes = Reading().Window(offset, TAlbumFileReader::RecordWindow, available);
    TRecordAsWritten scan(bytes, available);
    if (!bytes || !WalkPageRecord(scan, true))
        return false;
    view = {bytes, scan.Size(), scan.NextOffset(), scan.SlotBits()};
    return true;
}

// What reading the page does besides loading it: the bytes counted, the
// next page learned, a list for every slot the record holds.
void TAlbumDef::PassRecordAsWritten(std::int32_t n, const RecordView& view) {
    Reading().SkipCounted(view.Size);
    LearnNextPage(n, view.NextPageOffset);
    for (int s = 0; s < SlotCount; ++s)
        if ((view.SlotBits >> s & 1) != 0)
            KeepSlotList(s);
}

// The page is placed and linked as WritePage does it, and its record
// written as read but for the next-page offset.
bool TAlbumDef::CopyRecordAsWritten(std::int32_t n, const RecordView& view) {
    std::int32_t position = 0;
    if (!PlacePage(n, SaveWriter, NextRecord::Follows, position))
        return false;
    std::uint8_t next[NextPageWordSize];
    PutNextPageOffset(next, NextPageOffsetOf(n, position, view.Size, NextRecord::Follows));
    return SaveWriter.Put(next, sizeof next) && SaveWriter.Put(view.Bytes + sizeof next, view.Size - sizeof next) &&
           LinkPage(n, SaveWriter, NextRecord::Follows, position, view.Size);
}
