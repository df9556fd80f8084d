// The album file format: every constant and byte layout of it, the rules
// that every reader and writer of it applies, and the one pair of helpers
// through which its little-endian integers pass.
//
// A file is a 14-byte signature, the album section, the index header and the
// page records. Integers are signed 32-bit little-endian, bytes are copied
// unchanged, texts are counted strings (an int32 length, then that many
// bytes). The album section, the index header and the page record are laid
// out by WalkAlbumSection, WalkIndexHeader and WalkPageRecord below.
#pragma once

#include <cstdint>
#include <cstring>

namespace AlbumFormat {

constexpr int SlotCount = 9;
constexpr int SlotTextCount = 6;
constexpr int SignatureLength = 14;

constexpr char Version1Signature[] = "VelmoVer01.00";
constexpr std::int32_t Version1 = 100;

constexpr std::int32_t Int32Size = 4;

// Which version the first SignatureLength bytes of a file announce: the
// album's own signature its current version, Version1Signature version 1,
// anything else none (0).
inline std::int32_t SignatureVersion(const std::uint8_t* bytes, const char* signature, std::int32_t currentVersion) {
    if (std::memcmp(bytes, signature, SignatureLength) == 0)
        return currentVersion;
    if (std::memcmp(bytes, Version1Signature, SignatureLength) == 0)
        return Version1;
    return 0;
}

// A stored text is at most this long: the reader's buffer holds one more byte.
constexpr std::int32_t MaxTextLength = 259;

// The length of a counted string that any reader takes.
constexpr bool TextLengthFits(std::int64_t length) { return length >= 0 && length <= MaxTextLength; }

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
// Each element goes to the visitor with its name, the field of the album
// that holds it, and its presence; the visitor answers false to end the walk:
//   Text(name, text)             a counted string, in both versions
//   Byte(name, byte, presence)   one byte
//   Code(name, byte, presence)   one byte that holds a style code letter
//   Int32(name, number, presence)
//   List(name, count, list)      a count, then that many counted strings
template <typename Album, typename Visitor> bool WalkAlbumSection(Album& a, Visitor& v) {
    return v.Text("AlbumText1", a.AlbumText1) && v.Text("AlbumText2", a.AlbumText2) &&
           v.Byte("AlbumByte1", a.AlbumByte1, BothVersions) && v.Text("AlbumText3", a.AlbumText3) &&
           v.Text("AlbumText4", a.AlbumText4) && v.Byte("AlbumByte2", a.AlbumByte2, BothVersions) &&
           v.Byte("AlbumByte3", a.AlbumByte3, BothVersions) && v.Byte("AlbumByte4", a.AlbumByte4, BothVersions) &&
           v.List("AlbumList", a.AlbumListCount, a.AlbumList) &&
           v.Code("AlbumStyle", a.AlbumStyle, Version2Only(AlbumStyleL)) && v.Text("AlbumFolder", a.AlbumFolder) &&
           v.Int32("DefaultSlotMask", a.DefaultSlotMask, Version2Only(Version1SlotBits)) &&
           v.Code("DefaultPageStyle", a.DefaultPageStyle, Version2Only(StyleM)) &&
           v.Int32("AlbumNumber1", a.AlbumNumber1, BothVersions) &&
           v.Int32("AlbumNumber2", a.AlbumNumber2, BothVersions) &&
           v.Int32("AlbumNumber3", a.AlbumNumber3, BothVersions) &&
           v.Byte("AlbumFlag1", a.AlbumFlag1, Version2Only(0)) && v.Byte("AlbumFlag2", a.AlbumFlag2, Version2Only(0)) &&
           v.Byte("AlbumFlag3", a.AlbumFlag3, BothVersions) && v.Byte("AlbumFlag4", a.AlbumFlag4, BothVersions) &&
           v.Byte("AlbumFlag5", a.AlbumFlag5, BothVersions) && v.Byte("AlbumFlag6", a.AlbumFlag6, BothVersions) &&
           v.Int32("AlbumNumber4", a.AlbumNumber4, BothVersions) && v.Text("PatternFile", a.PatternFile);
}

// The index header, word by word in file order: the one description of it,
// which opening, saving, writing a page and vabinfo's check all follow. The
// visitor answers false to end the walk:
//   Int32(name, word)      the page count; in version 2 the first and last
//                          page offsets
//   TableEntry(j)          version 1 only: entry j of the offset table
template <typename Index, typename Visitor> constexpr bool WalkIndexHeader(Index& x, Visitor& v, bool version2) {
    if (!v.Int32("PageCount", x.PageCount))
        return false;
    if (version2)
        return v.Int32("FirstPageOffset", x.FirstPageOffset) && v.Int32("LastPageOffset", x.LastPageOffset);
    for (std::int32_t j = 0; j < Version1TableEntries; ++j)
        if (!v.TableEntry(j))
            return false;
    return true;
}

// The words of the index header, to lay it out.
struct TIndexWords {
    std::int32_t PageCount = 0;
    std::int32_t FirstPageOffset = 0;
    std::int32_t LastPageOffset = 0;
};

// Counts the bytes of the index header up to the word Stop, or all of them.
struct TIndexLayout {
    const std::int32_t* Stop = nullptr;
    std::int32_t Bytes = 0;

    constexpr bool Int32(const char*, const std::int32_t& word) {
        if (&word == Stop)
            return false;
        Bytes += Int32Size;
        return true;
    }
    constexpr bool TableEntry(std::int32_t) {
        Bytes += Int32Size;
        return true;
    }
};

constexpr std::int32_t IndexHeaderSize(bool version2) {
    const TIndexWords words;
    TIndexLayout layout;
    WalkIndexHeader(words, layout, version2);
    return layout.Bytes;
}

// Where a word of the version 2 index header lies from the header's start.
constexpr std::int32_t IndexWordOffset(std::int32_t TIndexWords::*word) {
    const TIndexWords words;
    TIndexLayout layout{&(words.*word)};
    WalkIndexHeader(words, layout, true);
    return layout.Bytes;
}
constexpr std::int32_t PageCountWord = IndexWordOffset(&TIndexWords::PageCount);
constexpr std::int32_t FirstPageWord = IndexWordOffset(&TIndexWords::FirstPageOffset);
constexpr std::int32_t LastPageWord = IndexWordOffset(&TIndexWords::LastPageOffset);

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
template <typename Visitor> bool WalkSlotBlock(Visitor& v, int slot) {
    for (int k = 0; k < SlotTextCount; ++k)
        if (!v.SlotText(slot, k))
            return false;
    std::int32_t count = 0;
    if (!v.ListCount(slot, count))
        return false;
    for (std::int32_t i = 0; i < count; ++i)
        if (!v.ListText(slot, i))
            return false;
    return true;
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
template <typename Visitor> bool WalkPageRecord(Visitor& v, bool version2) {
    std::int32_t slots = Version1SlotBits;
    if (version2 && !(v.NextPageOffset() && v.MaskValue(slots)))
        return false;
    for (int s = 0; s < SlotCount; ++s)
        if ((slots >> s & 1) != 0 && !WalkSlotBlock(v, s))
            return false;
    return true;
}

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

// The next-page offset is a version 2 record's first word: the one a save
// sets anew, and the one the walk along the chain reads alone.
constexpr std::size_t NextPageWordSize = Int32Size;
inline std::int32_t GetNextPageOffset(const std::uint8_t* record) { return GetInt32(record); }
inline void PutNextPageOffset(std::uint8_t* record, std::int32_t offset) { PutInt32(record, offset); }

} // namespace AlbumFormat
