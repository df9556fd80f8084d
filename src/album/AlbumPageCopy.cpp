// Copying a page record from the file being read into the file being saved
// byte for byte, when loading it into the current-page fields and writing it
// again would give back the very same bytes: a save's way for the pages that
// are neither the current page nor the last one read.
#include <algorithm>
#include <cstring>

#include "AlbumFormat.h"
#include "Albumdef.h"

using namespace AlbumFormat;

namespace {

constexpr std::int32_t StyleRBit = 1 << StyleRExponent;
constexpr std::int32_t StyleGBit = 1 << StyleGExponent;

// Walks a version 2 record in memory, as far as the bytes given hold it, and
// answers whether it is whole and in the form that WritePage gives it: at
// most one style bit, and in each slot block a first text that is not empty,
// no zero byte in a text (reading would cut it there), no negative list count.
class TRecordAsWritten {
public:
    TRecordAsWritten(const std::uint8_t* bytes, std::size_t available) : Bytes(bytes), Available(available) {}

    std::size_t Size() const { return At; }
    std::int32_t NextOffset() const { return Next; }
    std::int32_t SlotBits() const { return Slots; }

    bool NextPageOffset() { return Word(Next); }
    bool MaskValue(std::int32_t& slots) {
        std::int32_t mask = 0;
        if (!Word(mask) || mask < 0 || mask >= StyleRBit + StyleGBit)
            return false;
        slots = Slots = mask % StyleGBit;
        return true;
    }
    // A slot whose first text is empty would be left out when written.
    bool SlotText(int, int k) { return Text(k == 0 ? 1u : 0u); }
    bool ListCount(int, std::int32_t& count) { return Word(count) && count >= 0; }
    bool ListText(int, std::int32_t) { return Text(0u); }

private:
    bool Word(std::int32_t& value) {
        if (Available - At < 4)
            return false;
        value = GetInt32(Bytes + At);
        At += 4;
        return true;
    }
    // A length below shortest, above the longest text or negative is, taken
    // unsigned, above the range in one comparison.
    bool Text(std::uint32_t shortest) {
        if (Available - At < 4)
            return false;
        const auto length = static_cast<std::uint32_t>(GetInt32(Bytes + At));
        if (length - shortest > static_cast<std::uint32_t>(MaxTextLength) - shortest || length > Available - At - 4)
            return false;
        const std::uint8_t* text = Bytes + At + 4;
        At += 4 + std::size_t{length};
        return !HasZeroByte(text, length, Bytes + Available);
    }

    // A machine word at a time: texts are short, and a call of memchr for
    // each costs more than the looking. The last word overlaps the one
    // before; a text shorter than a word is read with what follows it, up to
    // end, and only its own bytes are looked at.
    using MachineWord = std::size_t;
    static constexpr std::size_t WordSize = sizeof(MachineWord);
    static constexpr MachineWord LowBits = ~MachineWord{0} / 0xFF;
    static constexpr MachineWord HighBits = LowBits * 0x80;

    static bool HasZeroByte(const std::uint8_t* bytes, std::size_t count, const std::uint8_t* end) {
        if (count >= WordSize) {
            for (std::size_t i = 0; i + WordSize < count; i += WordSize)
                if (ZeroIn(bytes + i, HighBits))
                    return true;
            return ZeroIn(bytes + count - WordSize, HighBits);
        }
        if (static_cast<std::size_t>(end - bytes) >= WordSize)
            return ZeroIn(bytes, HighBitsOfFirst(count));
        return std::find(bytes, bytes + count, std::uint8_t{0}) != bytes + count;
    }

    // Whether one of the bytes of the word at bytes that marks picks (by its
    // high bit) is zero. Where a borrow could wrongly mark a byte, the record
    // is merely read and written instead of copied.
    static bool ZeroIn(const std::uint8_t* bytes, MachineWord marks) {
        MachineWord word = 0;
        std::memcpy(&word, bytes, WordSize);
        return ((word - LowBits) & ~word & marks) != 0;
    }

    // The high bits of the first count bytes of a word in memory, whatever
    // the byte order: a word's worth of marks, then as many bytes of none.
    struct TMarks {
        std::uint8_t Bytes[2 * WordSize] = {};
        constexpr TMarks() {
            for (std::size_t i = 0; i < WordSize; ++i)
                Bytes[i] = 0x80;
        }
    };
    static MachineWord HighBitsOfFirst(std::size_t count) {
        static constexpr TMarks Marks;
        MachineWord marks = 0;
        std::memcpy(&marks, Marks.Bytes + WordSize - count, WordSize);
        return marks;
    }

    const std::uint8_t* Bytes;
    std::size_t Available;
    std::size_t At = 0;
    std::int32_t Next = 0;
    std::int32_t Slots = 0;
};

} // namespace

// Only a record that fits in the window is looked at.
bool TAlbumDef::ScanRecordAsWritten(std::int32_t n, RecordView& view) {
    if (FileVersion != CurrentVersion)
        return false;
    const std::int64_t offset = PageOffsets->Get(n - 1);
    if (!SeekAlbumFile(static_cast<std::int32_t>(offset)))
        return false;
    std::size_t available = 0;
    const std::uint8_t* bytes = Reader.Window(offset, CopyWindow, available);
    TRecordAsWritten scan(bytes, available);
    if (!bytes || !WalkPageRecord(scan, true))
        return false;
    view = {bytes, scan.Size(), scan.NextOffset(), scan.SlotBits()};
    return true;
}

// What reading the page would have done besides loading it: the bytes
// counted, the next page learned, a list for every occupied slot. The page
// is then placed and linked as WritePage does it, and its record written as
// read but for the next-page offset.
bool TAlbumDef::CopyRecordAsWritten(std::int32_t n, const RecordView& view, std::int64_t fileSize) {
    Reader.Seek(Reader.Position() + static_cast<std::int64_t>(view.Size));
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
    return Writer.Put(next, sizeof next) && Writer.Put(view.Bytes + 4, view.Size - 4) &&
           LinkPage(n, SaveFile, NextRecord::Follows, position, view.Size);
}
