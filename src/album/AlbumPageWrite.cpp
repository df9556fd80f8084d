// Writing the current page as page n, keeping the index header, the offset
// list and the previous page's next-page offset right.
#include <cstring>

#include "AlbumFormat.h"
#include "Albumdef.h"

using namespace AlbumFormat;

bool TAlbumDef::WritePage(std::int32_t n, std::FILE* Stream) { return WritePage(n, Stream, NextRecord::AsIndexed); }

bool TAlbumDef::WritePage(std::int32_t n, std::FILE* Stream, NextRecord next) {
    std::int32_t position = 0;
    if (!PlacePage(n, Stream, next, position) || !BuildPageRecord())
        return false;
    PutInt32(PageRecord.data(), NextPageOffsetOf(n, position, PageRecord.size(), next));
    return WriteBytes(Stream, PageRecord.data(), PageRecord.size());
}

// Page n's offset is the stream's position; the index header, the offset list
// and the previous record's next-page offset are made to agree with it, and
// the stream is left there for the record.
bool TAlbumDef::PlacePage(std::int32_t n, std::FILE* Stream, NextRecord next, std::int32_t& position) {
    position = static_cast<std::int32_t>(std::ftell(Stream));
    if (position <= 0)
        return false;
    // A save learns each page's successor as it reads the page.
    if (next == NextRecord::AsIndexed && PageOffsets->Count() < PageCount)
        CompletePageIndex();
    bool listChanged = false;
    if (!WriteIndexWords(n, Stream, position) || !RecordPageOffset(n, position, listChanged))
        return false;
    // A record written into the file being read is one more page it holds.
    if (listChanged && Stream == AlbumFile)
        NoteRecordOffset(position);
    // Written one after another, the previous record points here already.
    if (listChanged && n >= 2 && next == NextRecord::AsIndexed) {
        const auto previous = static_cast<std::int32_t>(PageOffsets->Get(n - 2));
        if (!WriteInt32At(Stream, previous, position))
            return false;
    }
    return std::ftell(Stream) == position || std::fseek(Stream, position, SEEK_SET) == 0;
}

// The page count and the first and last page offsets, each in memory and then
// in the header, where page n at position changes them.
bool TAlbumDef::WriteIndexWords(std::int32_t n, std::FILE* Stream, std::int32_t position) {
    if (n > PageCount) {
        PageCount = n;
        if (!WriteInt32At(Stream, IndexOffset, PageCount))
            return false;
    }
    if (n == 1 && position != FirstPageOffset) {
        FirstPageOffset = position;
        if (!WriteInt32At(Stream, IndexOffset + FirstPageWord, position))
            return false;
    }
    if (n == PageCount && position != LastPageOffset) {
        LastPageOffset = position;
        return WriteInt32At(Stream, IndexOffset + LastPageWord, position);
    }
    return true;
}

// Page n's entry of the offset list becomes position; false when the pages
// before it are not all known.
bool TAlbumDef::RecordPageOffset(std::int32_t n, std::int32_t position, bool& changed) {
    if (n == PageOffsets->Count() + 1) {
        PageOffsets->Add(position);
        changed = true;
    }
    if (n > PageOffsets->Count())
        return false;
    if (PageOffsets->Get(n - 1) != position) {
        PageOffsets->Put(n - 1, position);
        changed = true;
    }
    return true;
}

// The next page is the one the offset list holds after page n, or, when the
// pages are written one after another, the one that begins where this record ends.
std::int32_t TAlbumDef::NextPageOffsetOf(std::int32_t n, std::int32_t position, std::size_t size,
                                         NextRecord next) const {
    if (next == NextRecord::Follows)
        return n < PageCount ? static_cast<std::int32_t>(position + static_cast<std::int64_t>(size)) : 0;
    return n == PageOffsets->Count() ? 0 : static_cast<std::int32_t>(PageOffsets->Get(n));
}

// Counts the bytes of the slot blocks, refusing a text that is too long.
struct TAlbumDef::RecordSize {
    std::size_t Bytes = 0;

    bool Int32(std::int32_t) {
        Bytes += 4;
        return true;
    }
    bool Text(const AnsiString& text) {
        Bytes += 4 + text.size();
        return TextFits(text);
    }
};

// Lays the fields out in memory that has room for them.
struct TAlbumDef::RecordCursor {
    std::uint8_t* At;

    bool Int32(std::int32_t value) {
        PutInt32(At, value);
        At += 4;
        return true;
    }
    bool Text(const AnsiString& text) {
        Int32(static_cast<std::int32_t>(text.size()));
        std::memcpy(At, text.data(), text.size());
        At += text.size();
        return true;
    }
};

// The record is built whole before it is written, with its next-page offset
// still to be filled in: the mask value comes from the slots' first texts.
// Its size is taken first, so that it is laid out in memory in one go.
bool TAlbumDef::BuildPageRecord() {
    for (int s = 0; s < SlotCount; ++s)
        SlotMask[static_cast<std::size_t>(s)] = SlotText[0][s].empty() ? '0' : '1';
    RecordSize size;
    if (!LayOutSlotBlocks(size))
        return false;
    PageRecord.resize(PageHeaderSize + size.Bytes);
    RecordCursor cursor{PageRecord.data()};
    cursor.Int32(0);
    cursor.Int32(MaskToValue(SlotMask) + PageStyleBits(PageStyle));
    return LayOutSlotBlocks(cursor);
}

// The blocks of the occupied slots in file order: six texts, the list's count
// and its strings, each field handed to out.
template <typename Out> bool TAlbumDef::LayOutSlotBlocks(Out& out) {
    for (int s = 0; s < SlotCount; ++s) {
        if (SlotMask[static_cast<std::size_t>(s)] != '1')
            continue;
        for (int k = 0; k < SlotTextCount; ++k)
            if (!out.Text(SlotText[k][s]))
                return false;
        SlotListCount[s] = SlotList[s] ? SlotList[s]->GetCount() : 0;
        out.Int32(SlotListCount[s]);
        for (int i = 0; i < SlotListCount[s]; ++i)
            if (!out.Text(SlotList[s]->Get(i)))
                return false;
    }
    return true;
}
