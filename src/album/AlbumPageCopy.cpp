// Copying a page record from the file being read into the file being saved
// byte for byte, when loading it into the current-page fields and writing it
// again would give back the very same bytes: a save's way for the pages that
// are neither the current page nor the last one read.
#include <cstring>

#include "AlbumFormat.h"
#include "Albumdef.h"
#include "Files.h"

using namespace AlbumFormat;

namespace {

constexpr std::int32_t StyleRBit = 1 << StyleRExponent;
constexpr std::int32_t StyleGBit = 1 << StyleGExponent;

// A version 2 record walked in memory, as far as the bytes given hold it.
class TRecordScan {
public:
    TRecordScan(const std::uint8_t* bytes, std::size_t available) : Bytes(bytes), Available(available) {}

    // Whether the record is whole and in the form that WritePage gives it:
    // at most one style bit, a block for each slot bit, whose first text is
    // not empty, no zero byte in a text, no negative list count.
    bool AsWritten();

    std::size_t Size() const { return At; }
    std::int32_t NextPageOffset() const { return Next; }
    std::int32_t SlotBits() const { return Slots; }

private:
    bool Word(std::int32_t& value);
    bool Text(std::int32_t shortest);
    bool SlotBlock();

    const std::uint8_t* Bytes;
    std::size_t Available;
    std::size_t At = 0;
    std::int32_t Next = 0;
    std::int32_t Slots = 0;
};

bool TRecordScan::Word(std::int32_t& value) {
    if (Available - At < 4)
        return false;
    value = GetInt32(Bytes + At);
    At += 4;
    return true;
}

// A zero byte would end the text as it is read, and a text too long is not
// read at all.
bool TRecordScan::Text(std::int32_t shortest) {
    std::int32_t length = 0;
    if (!Word(length) || length < shortest || length > MaxTextLength ||
        Available - At < static_cast<std::size_t>(length) ||
        (length != 0 && std::memchr(Bytes + At, 0, static_cast<std::size_t>(length)) != nullptr))
        return false;
    At += static_cast<std::size_t>(length);
    return true;
}

// A slot whose first text is empty would be left out when written.
bool TRecordScan::SlotBlock() {
    if (!Text(1))
        return false;
    for (int k = 1; k < SlotTextCount; ++k)
        if (!Text(0))
            return false;
    std::int32_t count = 0;
    if (!Word(count) || count < 0)
        return false;
    for (std::int32_t i = 0; i < count; ++i)
        if (!Text(0))
            return false;
    return true;
}

bool TRecordScan::AsWritten() {
    std::int32_t mask = 0;
    if (!Word(Next) || !Word(mask) || mask < 0 || mask >= StyleRBit + StyleGBit)
        return false;
    Slots = mask % StyleGBit;
    for (int s = 0; s < SlotCount; ++s)
        if ((Slots >> s & 1) != 0 && !SlotBlock())
            return false;
    return true;
}

} // namespace

// Only a record that the stream's buffer holds whole is looked at.
bool TAlbumDef::ScanRecordAsWritten(std::int32_t n, RecordView& view) {
    if (FileVersion != CurrentVersion || !SeekAlbumFile(static_cast<std::int32_t>(PageOffsets->Get(n - 1))))
        return false;
    std::size_t available = 0;
    const unsigned char* bytes = PeekBuffered(AlbumFile, available);
    TRecordScan scan(bytes, available);
    if (!bytes || !scan.AsWritten())
        return false;
    view = {bytes, scan.Size(), scan.NextPageOffset(), scan.SlotBits()};
    return true;
}

// What reading the page would have done besides loading it: the bytes
// counted, the next page learned, a list for every occupied slot. The page
// is then placed and linked as WritePage does it, and its record written as
// read but for the next-page offset.
bool TAlbumDef::CopyRecordAsWritten(std::int32_t n, const RecordView& view, std::int64_t fileSize) {
    TakeBuffered(AlbumFile, view.Size);
    AlbumBytesRead += static_cast<std::int64_t>(view.Size);
    if (AlbumBytesRead > fileSize)
        return false;
    if (view.NextPageOffset != 0 && PageOffsets->Count() == n && n < PageCount)
        LearnPageOffset(view.NextPageOffset);
    for (int s = 0; s < SlotCount; ++s)
        if ((view.SlotBits >> s & 1) != 0 && !SlotList[s])
            SlotList[s] = new TStringList;
    std::int32_t position = 0;
    if (!PlacePage(n, SaveFile, NextRecord::Follows, position))
        return false;
    std::uint8_t next[4];
    PutInt32(next, NextPageOffsetOf(n, position, view.Size, NextRecord::Follows));
    return WriteBytes(SaveFile, next, sizeof next) && WriteBytes(SaveFile, view.Bytes + 4, view.Size - 4) &&
           LinkPage(n, SaveFile, NextRecord::Follows, position, view.Size);
}
