// What vabinfo shows of an album, read through the album store.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Albumdef.h"

// One field of the album section; a list field holds its count in Number.
struct FieldView {
    enum class Kind { Text, Number, Code, List };
    std::string Name;
    Kind Type = Kind::Number;
    AnsiString Text;
    std::int64_t Number = 0;
    TAlbumDef::Byte Code = 0;
    std::vector<AnsiString> List;
    // A version 1 file does not store the field: it shows the store's default.
    bool Version2Only = false;
};

// The fields of the album section of an open album, in file order.
std::vector<FieldView> AlbumFields(const TAlbumDef& album);

struct SlotView {
    int Slot = 0;
    std::array<AnsiString, AlbumFormat::SlotTextCount> Texts;
    std::int32_t ListCount = 0;
    std::vector<AnsiString> List;
};

struct PageView {
    std::int32_t Number = 0;
    std::int32_t Offset = 0;
    std::int64_t Length = 0;
    std::int32_t NextPageOffset = 0;
    TAlbumDef::Byte Style = 0;
    AnsiString SlotMask;
    std::vector<SlotView> Slots;
};

// Loads page n of an open album; false when the store cannot read it, or when
// n is not from 1 to PageCount: reading page PageCount + 1 would append one.
bool ReadPageView(TAlbumDef& album, std::int32_t n, PageView& page);

// Pages 1 to PageCount in order, each read when it is asked for, up to the
// first that cannot be read: only one page is held at a time.
class PageSequence {
public:
    explicit PageSequence(TAlbumDef& album) : Album(album) {}

    // The next page; false after the last one, or when it cannot be read.
    bool Next(PageView& page);
    // The page that could not be read, or 0.
    std::int32_t Failed() const { return FailedPage; }

private:
    TAlbumDef& Album;
    std::int32_t Read = 0;
    std::int32_t FailedPage = 0;
};
