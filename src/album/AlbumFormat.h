// The album file format: every constant and byte layout of it, and the one
// pair of helpers through which its little-endian integers pass.
//
// A file is a 14-byte signature, the album section, the index header and the
// page records. Integers are signed 32-bit little-endian, bytes are copied
// unchanged, texts are counted strings (an int32 length, then that many bytes).
// Version 2 index header: page count, first and last page offsets (12 bytes).
// Version 1 index header: page count and a table of 100 page offsets.
// Version 2 page record: next-page offset, mask value, then a slot block for
// each slot whose bit is set. Version 1 page record: the slot blocks of slots
// 0, 1, 3 and 4. Slot block: six counted strings, a list count, the list.
#pragma once

#include <cstdint>

namespace AlbumFormat {

constexpr char Version1Signature[] = "VelmoVer01.00";
constexpr std::int32_t Version1 = 100;

// A stored text is at most this long: the reader's buffer holds one more byte.
constexpr std::int32_t MaxTextLength = 259;

// A list of more strings is taken for a damaged count; each string takes at
// least its length word.
constexpr std::int32_t MaxListLength = 1 << 20;
constexpr std::int32_t ShortestListEntry = 4;

constexpr std::int32_t Version2IndexSize = 12;
constexpr std::int32_t Version1TableEntries = 100;
constexpr std::int32_t Version1IndexSize = 4 + 4 * Version1TableEntries;

// Offsets of the words of the version 2 index header from its start.
constexpr std::int32_t FirstPageWord = 4;
constexpr std::int32_t LastPageWord = 8;

// A version 2 page record starts with its next-page offset and mask value.
constexpr std::int32_t PageHeaderSize = 8;

// The album section, element by element in file order. A version 1 file
// leaves out the elements marked Version2Only.
enum class ElementKind { Text, Byte, Int32, TextList };
struct SectionElement {
    ElementKind Kind;
    const char* Name;
    bool Version2Only;
};
constexpr SectionElement AlbumSection[] = {
    {ElementKind::Text, "AlbumText1", false},      {ElementKind::Text, "AlbumText2", false},
    {ElementKind::Byte, "AlbumByte1", false},      {ElementKind::Text, "AlbumText3", false},
    {ElementKind::Text, "AlbumText4", false},      {ElementKind::Byte, "AlbumByte2", false},
    {ElementKind::Byte, "AlbumByte3", false},      {ElementKind::Byte, "AlbumByte4", false},
    {ElementKind::TextList, "AlbumList", false},   {ElementKind::Byte, "AlbumStyle", true},
    {ElementKind::Text, "AlbumFolder", false},     {ElementKind::Int32, "DefaultSlotMask", true},
    {ElementKind::Byte, "DefaultPageStyle", true}, {ElementKind::Int32, "AlbumNumber1", false},
    {ElementKind::Int32, "AlbumNumber2", false},   {ElementKind::Int32, "AlbumNumber3", false},
    {ElementKind::Byte, "AlbumFlag1", true},       {ElementKind::Byte, "AlbumFlag2", true},
    {ElementKind::Byte, "AlbumFlag3", false},      {ElementKind::Byte, "AlbumFlag4", false},
    {ElementKind::Byte, "AlbumFlag5", false},      {ElementKind::Byte, "AlbumFlag6", false},
    {ElementKind::Int32, "AlbumNumber4", false},   {ElementKind::Text, "PatternFile", false},
};

// The slot mask of every version 1 page: slots 0, 1, 3 and 4.
constexpr char Version1SlotMask[] = "110110000";
constexpr char EmptySlotMask[] = "000000000";

// Page style codes and the mask-value bits that carry them.
constexpr std::uint8_t StyleM = 'M';
constexpr std::uint8_t StyleR = 'R';
constexpr std::uint8_t StyleG = 'G';
constexpr std::uint8_t AlbumStyleL = 'L';
constexpr int StyleRExponent = 10;
constexpr int StyleGExponent = 9;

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

} // namespace AlbumFormat
