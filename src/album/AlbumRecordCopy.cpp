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
                                            TWrittenFormCheck scan;
                                            if (!DecodePageRecord(cursor, scan, true) || !scan.Written)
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
    if (!chain.Place(n, out, NextRecord::Follows, position))
        return false;
    return PutRecordAs(out, Bytes, Size, chain.NextPageOffsetOf(n, position, Size, NextRecord::Follows)) &&
           chain.Link(n, out, NextRecord::Follows, position, Size);
}
