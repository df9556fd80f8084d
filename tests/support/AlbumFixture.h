// Album files laid out byte by byte from a description, for tests: either
// version, pages in any physical order, any mask value or count, and the
// exact file that the album store must write for the same album.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FixtureSlot {
    int Slot = 0;
    std::array<std::string, 6> Texts;
    std::vector<std::string> List;
    // Written in place of the list's size, when set.
    std::optional<std::int32_t> ListCount;
};

struct FixturePage {
    std::uint8_t Style = 'M';
    std::vector<FixtureSlot> Slots;
    // Written in place of the mask value the slots and style give, when set.
    std::optional<std::int32_t> MaskValue;
    // Written in place of the offset of the next page, when set.
    std::optional<std::int32_t> NextPageOffset;
    // Version 1: written in the offset table in place of the record's offset, when set.
    std::optional<std::int32_t> TableEntry;
};

struct FixtureAlbum {
    int Version = 2;
    std::string AlbumText1, AlbumText2, AlbumText3, AlbumText4;
    std::uint8_t AlbumByte1 = 0, AlbumByte2 = 0, AlbumByte3 = 0, AlbumByte4 = 0;
    std::vector<std::string> AlbumList;
    std::optional<std::int32_t> AlbumListCount;
    std::uint8_t AlbumStyle = 'L';
    std::string AlbumFolder;
    std::int32_t DefaultSlotMask = 0;
    std::uint8_t DefaultPageStyle = 'M';
    std::int32_t AlbumNumber1 = 1, AlbumNumber2 = 0, AlbumNumber3 = 6, AlbumNumber4 = 0;
    std::uint8_t AlbumFlag1 = 0, AlbumFlag2 = 0, AlbumFlag3 = 1, AlbumFlag4 = 1, AlbumFlag5 = 0, AlbumFlag6 = 1;
    std::string PatternFile;

    std::vector<FixturePage> Pages;
    // Indices into Pages in the order their records lie in the file; page order when empty.
    std::vector<int> PhysicalOrder;
    // Bytes of filler before each record.
    int GapBeforeRecord = 0;
    // Written in place of the index header's values, when set.
    std::optional<std::int32_t> PageCount, FirstPageOffset, LastPageOffset;
};

struct BuiltAlbum {
    std::string Bytes;
    std::int32_t IndexOffset = 0;
    std::int32_t DataOffset = 0;
    // Offset of each page's record, in page order.
    std::vector<std::int32_t> PageOffsets;
};

BuiltAlbum BuildAlbum(const FixtureAlbum& album);

// The album as the store saves it: version 2, pages consecutive in page order,
// slots with an empty first text left out, version 1 fields at their defaults.
FixtureAlbum SavedForm(const FixtureAlbum& album);

// The worked example: an album of defaults but its first text "A", with one
// page of style G whose slot 0 holds "x".
FixtureAlbum WorkedExample();

// A page of four occupied slots with lists, for albums of any size; in
// version 1 the four slots are 0, 1, 3 and 4, the only ones it holds.
FixturePage SamplePage(int number, int version = 2);
