// TAlbumDef: one open album. It holds the album's own properties, exactly one
// page (the current page), the two streams and the index of page offsets.
#pragma once

#include <cstdint>
#include <cstdio>

#include "Vcl.h"

using Byte = std::uint8_t;

constexpr int SlotCount = 9;
constexpr int SlotTextCount = 6;
constexpr int SignatureLength = 14;

class TAlbumDef {
public:
    TAlbumDef();
    ~TAlbumDef();
    TAlbumDef(const TAlbumDef&) = delete;
    TAlbumDef& operator=(const TAlbumDef&) = delete;

    // The open file
    AnsiString FileName;
    Byte Changed = 0;

    // Album properties, first group
    AnsiString AlbumText1;
    AnsiString AlbumText2;
    Byte AlbumByte1 = 0;
    AnsiString AlbumText3;
    AnsiString AlbumText4;
    std::int32_t AlbumListCount = 0;
    TStringList* AlbumList = nullptr;
    Byte AlbumStyle = 'L';
    AnsiString AlbumFolder;
    std::int32_t DefaultSlotMask = 0;
    Byte DefaultPageStyle = 'M';
    Byte AlbumByte2 = 0;
    Byte AlbumByte3 = 0;
    Byte AlbumByte4 = 0;

    // The current page
    std::int32_t PageCount = 0;
    std::int32_t CurrentPage = 0;
    std::int32_t NextPageOffset = 0;
    AnsiString SlotMask = "000000000";
    Byte PageStyle = 'M';
    AnsiString SlotText[SlotTextCount][SlotCount];
    std::int32_t SlotListCount[SlotCount] = {};
    TStringList* SlotList[SlotCount] = {};
    TBitmap* SlotImage[SlotCount] = {};

    // Album properties, second group
    std::int32_t AlbumNumber1 = 1;
    std::int32_t AlbumNumber2 = 0;
    std::int32_t AlbumNumber3 = 6;
    Byte AlbumFlag1 = 0;
    Byte AlbumFlag2 = 0;
    Byte AlbumFlag3 = 1;
    Byte AlbumFlag4 = 1;
    Byte AlbumFlag5 = 0;
    Byte AlbumFlag6 = 1;
    std::int32_t AlbumNumber4 = 0;
    AnsiString PatternFile;
    TBitmap* PatternImage = nullptr;

    // Files and versions
    std::FILE* AlbumFile = nullptr;
    std::FILE* SaveFile = nullptr;
    char Signature[SignatureLength] = {'V', 'e', 'l', 'm', 'o', 'V', 'e', 'r', '0', '2', '.', '0', '0', '\0'};
    std::int32_t CurrentVersion = 200;
    std::int32_t FileVersion = 200;

    // The page index
    std::int32_t IndexOffset = 0;
    std::int32_t FirstPageOffset = 0;
    std::int32_t LastPageOffset = 0;
    TList* PageOffsets = nullptr;
    std::int32_t DataOffset = 0;
};
