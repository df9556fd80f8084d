// The album file format: every constant and byte layout of it, the rules
// that every reader and writer of it applies, and the one pair of helpers
// through which its little-endian integers pass.
//
// A file is a 14-byte signature, the album section, the index header and the
// page records. Integers are signed 32-bit little-endian, bytes are copied
// unchanged, texts are counted strings (an int32 length, then that many
// bytes). Each element is encoded and decoded here once: the signature, the
// counted string, the list, the index header; the album section, the slot
// block and the page record are laid out by the walks below. A decode is
// given the bytes held from the element on and tells what it found in them,
// whatever holds them: the store's block reader, a record in memory, or
// vabinfo's check.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace AlbumFormat {

constexpr int SlotCount = 9;
constexpr int SlotTextCount = 6;
constexpr int SignatureLength = 14;

// The signatures, each with its closing zero byte, and the FileVersion of each.
constexpr char Version2Signature[] = "VelmoVer02.00";
constexpr std::int32_t Version2 = 200;
constexpr char Version1Signature[] = "VelmoVer01.00";
constexpr std::int32_t Version1 = 100;
static_assert(sizeof Version2Signature == SignatureLength && sizeof Version1Signature == SignatureLength);

constexpr std::int32_t Int32Size = 4;

inline void PutInt32(std::uint8_t* to, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    to[0] = static_cast<std::uint8_t>(bits);
    to[1] = static_cast<std::uint8_t>(bits >> 8);
    to[2] = static_cast<std::uint8_t>(bits >> 16);
    to[3] = static_cast<std::uint8_t>(bits >> 24);
}

inline std::int32_t GetInt32(const std::uint8_t* from) {
    const std::uint32_t bits = static_cast<std::uint32_t>(from[0]) | static_cast<std::uint32_t>(from[1]) << 8 |
                               static_cast<std::uint32_t>(from[2]) << 16 | static_cast<std::uint32_t>(from[3]) << 24;
    return static_cast<std::int32_t>(bits);
}

// The signature field: the signature of the version written.
inline std::uint8_t* EncodeSignature(const char* signature, std::uint8_t* to) {
    std::memcpy(to, signature, SignatureLength);
    return to + SignatureLength;
}

// Which version the signature field at bytes announces: current, the
// signature of the version the reader writes, its currentVersion;
// Version1Signature version 1; anything else, or fewer bytes than the field
// takes, none (0).
inline std::int32_t DecodeSignature(const std::uint8_t* bytes, std::size_t available, const char* current,
                                    std::int32_t currentVersion) {
    if (available < static_cast<std::size_t>(SignatureLength))
        return 0;
    if (std::memcmp(bytes, current, SignatureLength) == 0)
        return currentVersion;
    if (std::memcmp(bytes, Version1Signature, SignatureLength) == 0)
        return Version1;
    return 0;
}

// A stored text is at most this long: the reader's buffer holds one more byte.
constexpr std::int32_t MaxTextLength = 259;

// The length of a counted string that any reader takes.
constexpr bool TextLengthFits(std::int64_t length) { return length >= 0 && length <= MaxTextLength; }

// A counted string: its length word, then that many bytes.
constexpr std::size_t CountedStringSize(std::size_t length) { return Int32Size + length; }
// The longest counted string that a reader takes, its length word included.
constexpr std::size_t LargestCountedString = CountedStringSize(MaxTextLength);

// Lays a counted string out at to, which has room for it; gives where it ends.
inline std::uint8_t* EncodeCountedString(const char* text, std::size_t length, std::uint8_t* to) {
    PutInt32(to, static_cast<std::int32_t>(length));
    std::memcpy(to + Int32Size, text, length);
    return to + CountedStringSize(length);
}

// What a decode found of a counted string.
struct TCountedString {
    enum class Found {
        Whole,
        // The bytes end first: Size tells what it needs, the length word
        // alone while that is not held.
        CutOff,
        // Its length is outside the rule; its bytes are not looked at.
        BadLength,
    };
    Found What = Found::CutOff;
    // The length word, once held.
    std::int32_t Length = 0;
    // The text's bytes, when whole.
    const std::uint8_t* Text = nullptr;
    std::size_t Size = Int32Size;

    bool Whole() const { return What == Found::Whole; }
};

// The counted string at bytes, of which available are held.
inline TCountedString DecodeCountedString(const std::uint8_t* bytes, std::size_t available) {
    using Found = TCountedString::Found;
    if (available < static_cast<std::size_t>(Int32Size))
        return {Found::CutOff, 0, nullptr, Int32Size};
    const std::int32_t length = GetInt32(bytes);
    if (!TextLengthFits(length))
        return {Found::BadLength, length, nullptr, Int32Size};
    const std::size_t size = CountedStringSize(static_cast<std::size_t>(length));
    if (available < size)
        return {Found::CutOff, length, nullptr, size};
    return {Found::Whole, length, bytes + Int32Size, size};
}

// The text as the store reads it: a stored zero byte ends it, though the
// string goes on to its length.
inline std::size_t StoredTextLength(const std::uint8_t* text, std::size_t length) {
    const void* zero = std::memchr(text, '\0', length);
    return zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - text) : length;
}

// A list of more strings is taken for a damaged count, and so is never
// written; each string takes at least its length word.
constexpr std::int32_t MaxListLength = 1 << 20;
constexpr std::int32_t ShortestListEntry = 4;

// A list count is believed only as far as the bytes after it can hold the
// list: a damaged one would otherwise read endless empty strings.
constexpr bool ListCountFits(std::int32_t count, std::int64_t bytesAfter) {
    return count <= 0 || (count <= MaxListLength && count <= bytesAfter / ShortestListEntry);
}

// A list is written only where a reader believes its count: its entries follow it.
constexpr bool ListCountWritable(std::int32_t count) {
    return ListCountFits(count, std::int64_t{ShortestListEntry} * count);
}

// What a decode found of a list's count.
struct TListCount {
    enum class Found {
        Believed,
        CutOff,
        // Above MaxListLength.
        AboveListLength,
        // More strings than the bytes after it can hold.
        BeyondFile,
    };
    Found What = Found::CutOff;
    std::int32_t Count = 0;

    bool Believed() const { return What == Found::Believed; }
};

// The list count at bytes, of which available are held, in a file that
// holds fileLeft bytes from the count on.
inline TListCount DecodeListCount(const std::uint8_t* bytes, std::size_t available, std::int64_t fileLeft) {
    TListCount found;
    if (available < static_cast<std::size_t>(Int32Size))
        return found;
    found.Count = GetInt32(bytes);
    if (ListCountFits(found.Count, fileLeft - Int32Size))
        found.What = TListCount::Found::Believed;
    else
        found.What = found.Count > MaxListLength ? TListCount::Found::AboveListLength : TListCount::Found::BeyondFile;
    return found;
}

// A list: its count, then that many counted strings; a count of 0 or below
// has none. count(n) gives the count, text(i) takes string i; each answers
// false to end the walk. The walks are declared inline: GCC gives a template
// not so declared the small budget of a function it inlines unasked, and
// out of line a walk keeps its source's and sink's state in memory for
// every element (a save's copy check 17% more instructions).
template <typename Count, typename Text> inline bool WalkList(Count count, Text text) {
    std::int32_t strings = 0;
    if (!count(strings))
        return false;
    for (std::int32_t i = 0; i < strings; ++i)
        if (!text(i))
            return false;
    return true;
}

constexpr std::int32_t Version1TableEntries = 100;

// A version 2 page record starts with its next-page offset and mask value.
constexpr std::int32_t PageHeaderSize = 2 * Int32Size;

// Page style codes and the mask-value bits that carry them.
constexpr std::uint8_t StyleM = 'M';
constexpr std::uint8_t StyleR = 'R';
constexpr std::uint8_t StyleG = 'G';
constexpr std::uint8_t AlbumStyleL = 'L';
constexpr int StyleRExponent = 10;
constexpr int StyleGExponent = 9;

// The slot mask of every version 1 page: slots 0, 1, 3 and 4.
constexpr char Version1SlotMask[] = "110110000";
constexpr char EmptySlotMask[] = "000000000";

// The bits of a mask text: bit s for a '1' at position s.
constexpr std::int32_t SlotBitsOf(const char* mask) {
    std::int32_t bits = 0;
    for (int s = 0; s < SlotCount && mask[s] != '\0'; ++s)
        if (mask[s] == '1')
            bits |= 1 << s;
    return bits;
}
constexpr std::int32_t Version1SlotBits = SlotBitsOf(Version1SlotMask);

// A mask value is a sum of powers of two: one for each occupied slot (2 to
// the slot's number) and one for the page style, 2 to StyleRExponent for R
// or to StyleGExponent for G.
constexpr std::int32_t MaskPower(int exponent) { return std::int32_t{1} << exponent; }

constexpr std::int32_t StyleBitsOf(std::uint8_t style) {
    if (style == StyleR)
        return MaskPower(StyleRExponent);
    if (style == StyleG)
        return MaskPower(StyleGExponent);
    return 0;
}

// Takes the page style off a mask value: R where its power fits, else G
// where its power fits, else M with nothing taken.
constexpr std::uint8_t TakeStyle(std::int32_t& value) {
    for (const std::uint8_t style : {StyleR, StyleG}) {
        if (value >= StyleBitsOf(style)) {
            value -= StyleBitsOf(style);
            return style;
        }
    }
    return StyleM;
}

// The slots that the rest of a mask value names: every power is taken off,
// greatest first, where it fits, and those below 2 to SlotCount set a slot's
// bit. Any value so names some of the nine slots.
constexpr std::int32_t SlotBitsOfValue(std::int32_t value) {
    std::int32_t bits = 0;
    for (int e = StyleRExponent; e >= 0; --e) {
        if (MaskPower(e) <= value) {
            if (e < SlotCount)
                bits |= 1 << e;
            value -= MaskPower(e);
        }
    }
    return bits;
}

// The slots whose blocks follow a mask value in a record.
constexpr std::int32_t SlotBitsOfMaskValue(std::int32_t value) {
    TakeStyle(value);
    return SlotBitsOfValue(value);
}

// The form in which the store writes a page record. A version 2 record of
// the file being read that is whole and in this form is what reading it and
// writing it again would give back byte for byte: a save copies such a
// record as it lies.
struct TWrittenForm {
    // A slot is written when its first text is not empty.
    static constexpr bool SlotWritten(std::size_t firstTextLength) { return firstTextLength != 0; }

    // The written slots' bits and at most one style's.
    static constexpr bool MaskValue(std::int32_t value) {
        TakeStyle(value);
        return value >= 0 && value < MaskPower(SlotCount);
    }

    // The number of the list's strings.
    static constexpr bool ListCount(std::int32_t count) { return count >= 0; }

    // A text as its reader gives it back, which ends it at a zero byte. The
    // bytes up to end may be read with it, and only its own are looked at.
    static bool TextReadsWhole(const std::uint8_t* text, std::size_t length, const std::uint8_t* end) {
        return !HasZeroByte(text, length, end);
    }

private:
    // A machine word at a time, texts being short. The last word overlaps
    // the one before; a text shorter than a word is read with what follows
    // it, up to end.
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
};

// Whether a byte or number of the album section is in both versions, or only
// in version 2, whose reader of a version 1 file then gives it Absent.
struct Presence {
    bool Version2Only;
    std::int32_t Absent;
};
constexpr Presence BothVersions{false, 0};
constexpr Presence Version2Only(std::int32_t absent) { return {true, absent}; }

// The album section, element by element in file order: the one description
// of it, which reading, writing, vabinfo's view and its check all follow.
// Each element goes to the visitor with its name, the field of an album that
// holds it (field(album) is that field of any album, so the walk needs none)
// and its presence; the visitor answers false to end the walk:
//   Text(name, field)                       a counted string, in both versions
//   Byte(name, field, presence)             one byte
//   Code(name, field, presence)             one byte that holds a style code letter
//   Int32(name, field, presence)
//   ListCount(name, count, list, strings)   a list's count, field count; gives
//                                           the number of strings that follow
//   ListText(name, list, i)                 string i of the list, field list
template <typename Visitor> bool WalkAlbumSection(Visitor& v) {
    const auto albumListCount = [](auto& a) -> auto& { return a.AlbumListCount; };
    const auto albumList = [](auto& a) -> auto& { return a.AlbumList; };
    return v.Text(
               "AlbumText1", [](auto& a) -> auto& { return a.AlbumText1; }) &&
           v.Text(
               "AlbumText2", [](auto& a) -> auto& { return a.AlbumText2; }) &&
           v.Byte(
               "AlbumByte1", [](auto& a) -> auto& { return a.AlbumByte1; }, BothVersions) &&
           v.Text(
               "AlbumText3", [](auto& a) -> auto& { return a.AlbumText3; }) &&
           v.Text(
               "AlbumText4", [](auto& a) -> auto& { return a.AlbumText4; }) &&
           v.Byte(
               "AlbumByte2", [](auto& a) -> auto& { return a.AlbumByte2; }, BothVersions) &&
           v.Byte(
               "AlbumByte3", [](auto& a) -> auto& { return a.AlbumByte3; }, BothVersions) &&
           v.Byte(
               "AlbumByte4", [](auto& a) -> auto& { return a.AlbumByte4; }, BothVersions) &&
           WalkList([&](std::int32_t& strings) { return v.ListCount("AlbumList", albumListCount, albumList, strings); },
                    [&](std::int32_t i) { return v.ListText("AlbumList", albumList, i); }) &&
           v.Code(
               "AlbumStyle", [](auto& a) -> auto& { return a.AlbumStyle; }, Version2Only(AlbumStyleL)) &&
           v.Text(
               "AlbumFolder", [](auto& a) -> auto& { return a.AlbumFolder; }) &&
           v.Int32(
               "DefaultSlotMask", [](auto& a) -> auto& { return a.DefaultSlotMask; }, Version2Only(Version1SlotBits)) &&
           v.Code(
               "DefaultPageStyle", [](auto& a) -> auto& { return a.DefaultPageStyle; }, Version2Only(StyleM)) &&
           v.Int32(
               "AlbumNumber1", [](auto& a) -> auto& { return a.AlbumNumber1; }, BothVersions) &&
           v.Int32(
               "AlbumNumber2", [](auto& a) -> auto& { return a.AlbumNumber2; }, BothVersions) &&
           v.Int32(
               "AlbumNumber3", [](auto& a) -> auto& { return a.AlbumNumber3; }, BothVersions) &&
           v.Byte(
               "AlbumFlag1", [](auto& a) -> auto& { return a.AlbumFlag1; }, Version2Only(0)) &&
           v.Byte(
               "AlbumFlag2", [](auto& a) -> auto& { return a.AlbumFlag2; }, Version2Only(0)) &&
           v.Byte(
               "AlbumFlag3", [](auto& a) -> auto& { return a.AlbumFlag3; }, BothVersions) &&
           v.Byte(
               "AlbumFlag4", [](auto& a) -> auto& { return a.AlbumFlag4; }, BothVersions) &&
           v.Byte(
               "AlbumFlag5", [](auto& a) -> auto& { return a.AlbumFlag5; }, BothVersions) &&
           v.Byte(
               "AlbumFlag6", [](auto& a) -> auto& { return a.AlbumFlag6; }, BothVersions) &&
           v.Int32(
               "AlbumNumber4", [](auto& a) -> auto& { return a.AlbumNumber4; }, BothVersions) &&
           v.Text(
               "PatternFile", [](auto& a) -> auto& { return a.PatternFile; });
}

// The index header: the page count, then in version 2 the first and last
// page offsets, in version 1 the offset table of Version1TableEntries; one
// int32 word each, in that order. The one struct of its words wherever they
// are held; the table is a version 1 header's alone.
struct TIndexHeader {
    std::int32_t PageCount = 0;
    std::int32_t FirstPageOffset = 0;
    std::int32_t LastPageOffset = 0;
    std::int32_t Table[Version1TableEntries] = {};
};

// The words by their place in the header.
constexpr int PageCountIndex = 0;
constexpr int FirstPageIndex = 1;
constexpr int LastPageIndex = 2;
constexpr int FirstTableIndex = 1;
constexpr int IndexHeaderWords(bool version2) { return version2 ? 3 : FirstTableIndex + Version1TableEntries; }

// A word's name; a version 1 table's entries are told by their number too.
constexpr const char* IndexWordName(int word, bool version2) {
    if (word == PageCountIndex)
        return "PageCount";
    if (!version2)
        return "offset table entry";
    return word == FirstPageIndex ? "FirstPageOffset" : "LastPageOffset";
}

constexpr std::int32_t& IndexWord(TIndexHeader& header, int word, bool version2) {
    if (word == PageCountIndex)
        return header.PageCount;
    if (!version2)
        return header.Table[word - FirstTableIndex];
    return word == FirstPageIndex ? header.FirstPageOffset : header.LastPageOffset;
}

// Where a word lies from the header's start: in place, a writer overwrites
// the page count and the version 2 offsets alone.
constexpr std::int32_t IndexWordOffset(int word) { return word * Int32Size; }
constexpr std::int32_t PageCountWord = IndexWordOffset(PageCountIndex);
constexpr std::int32_t FirstPageWord = IndexWordOffset(FirstPageIndex);
constexpr std::int32_t LastPageWord = IndexWordOffset(LastPageIndex);

constexpr std::int32_t IndexHeaderSize(bool version2) { return IndexWordOffset(IndexHeaderWords(version2)); }

// Lays the header out at to, which has room for it; gives where it ends.
inline std::uint8_t* EncodeIndexHeader(TIndexHeader header, bool version2, std::uint8_t* to) {
    for (int word = 0; word < IndexHeaderWords(version2); ++word)
        PutInt32(to + IndexWordOffset(word), IndexWord(header, word, version2));
    return to + IndexHeaderSize(version2);
}

// The header's words at bytes, of which available are held, as far as they
// are held whole, from the first on; gives how many. The header is whole
// when that is IndexHeaderWords(version2).
inline int DecodeIndexHeader(const std::uint8_t* bytes, std::size_t available, bool version2, TIndexHeader& header) {
    const int words = static_cast<int>(
        std::min<std::size_t>(available / Int32Size, static_cast<std::size_t>(IndexHeaderWords(version2))));
    for (int word = 0; word < words; ++word)
        IndexWord(header, word, version2) = GetInt32(bytes + IndexWordOffset(word));
    return words;
}

// The page records follow the index header.
constexpr std::int32_t DataOffsetOf(std::int32_t indexOffset, bool version2) {
    return indexOffset + IndexHeaderSize(version2);
}

// Where a page record may begin: after the index header, with room for the
// word that every record starts with.
constexpr bool RecordMayBegin(std::int64_t offset, std::int64_t dataOffset, std::int64_t fileSize) {
    return offset >= dataOffset && offset <= fileSize - Int32Size;
}

// A slot block: the slot's six texts, its list's count, then the list.
template <typename Visitor> inline bool WalkSlotBlock(Visitor& v, int slot) {
    for (int k = 0; k < SlotTextCount; ++k)
        if (!v.SlotText(slot, k))
            return false;
    return WalkList([&](std::int32_t& count) { return v.ListCount(slot, count); },
                    [&](std::int32_t i) { return v.ListText(slot, i); });
}

// The page record, element by element in file order: the one description
// of it, which reading, writing, the save's copy of a record as it lies and
// vabinfo's check all follow. The visitor answers false to end the walk:
//   NextPageOffset()             version 2 only
//   MaskValue(slots)             version 2 only; gives the bits of the slots
//                                whose blocks follow
//   SlotText(slot, k)            k from 0 to 5
//   ListCount(slot, count)       gives the number of list texts that follow
//   ListText(slot, i)
// A version 1 record holds the blocks of the slots of Version1SlotMask.
template <typename Visitor> inline bool WalkPageRecord(Visitor& v, bool version2) {
    std::int32_t slots = Version1SlotBits;
    if (version2 && !(v.NextPageOffset() && v.MaskValue(slots)))
        return false;
    for (int s = 0; s < SlotCount; ++s)
        if ((slots >> s & 1) != 0 && !WalkSlotBlock(v, s))
            return false;
    return true;
}

// The next-page offset is a version 2 record's first word: the one a save
// sets anew, and the one the walk along the chain reads alone.
constexpr std::size_t NextPageWordSize = Int32Size;
inline std::int32_t GetNextPageOffset(const std::uint8_t* record) { return GetInt32(record); }
inline void PutNextPageOffset(std::uint8_t* record, std::int32_t offset) { PutInt32(record, offset); }

} // namespace AlbumFormat
