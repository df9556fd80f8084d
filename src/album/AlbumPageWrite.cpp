// Writing the current page as page n, keeping the index header, the offset
// list and the previous page's next-page offset right.
#include "AlbumFormat.h"
#include "Albumdef.h"

using namespace AlbumFormat;

bool TAlbumDef::WritePage(std::int32_t n, std::FILE* Stream) {
    const auto position = static_cast<std::int32_t>(std::ftell(Stream));
    if (position <= 0)
        return false;
    if (PageOffsets->Count() < PageCount)
        CompletePageIndex();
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
        if (!WriteInt32At(Stream, IndexOffset + LastPageWord, position))
            return false;
    }
    bool listChanged = false;
    if (n == PageOffsets->Count() + 1) {
        PageOffsets->Add(position);
        listChanged = true;
    }
    if (n > PageOffsets->Count())
        return false;
    if (PageOffsets->Get(n - 1) != position) {
        PageOffsets->Put(n - 1, position);
        listChanged = true;
    }
    // A record written into the file being read is one more page it holds.
    if (listChanged && Stream == AlbumFile)
        NoteRecordOffset(position);
    if (listChanged && n >= 2) {
        const auto previous = static_cast<std::int32_t>(PageOffsets->Get(n - 2));
        if (!WriteInt32At(Stream, previous, position))
            return false;
    }
    if (std::ftell(Stream) != position && std::fseek(Stream, position, SEEK_SET) != 0)
        return false;
    const std::int32_t next = n == PageOffsets->Count() ? 0 : static_cast<std::int32_t>(PageOffsets->Get(n));
    if (!WriteInt32(Stream, next))
        return false;
    for (int s = 0; s < SlotCount; ++s)
        SlotMask[static_cast<std::size_t>(s)] = SlotText[0][s].empty() ? '0' : '1';
    if (!WriteInt32(Stream, MaskToValue(SlotMask) + PageStyleBits(PageStyle)))
        return false;
    for (int s = 0; s < SlotCount; ++s)
        if (SlotMask[static_cast<std::size_t>(s)] == '1' && !WriteSlotBlock(Stream, s))
            return false;
    return true;
}

bool TAlbumDef::WriteSlotBlock(std::FILE* stream, int s) {
    for (int k = 0; k < SlotTextCount; ++k)
        if (!WriteCountedString(SlotText[k][s], stream))
            return false;
    SlotListCount[s] = SlotList[s] ? SlotList[s]->GetCount() : 0;
    if (!WriteInt32(stream, SlotListCount[s]))
        return false;
    for (int i = 0; i < SlotListCount[s]; ++i)
        if (!WriteCountedString(SlotList[s]->Get(i), stream))
            return false;
    return true;
}
