// What vabinfo shows of an album: the store reads it, and the album section
// and each page it read are decoded again from the same file into their
// values by the format's one decode, for the reports to show.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AlbumFileReader.h"
#include "AlbumRecords.h"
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

// The fields of an album section, in file order.
std::vector<FieldView> AlbumFields(const AlbumFormat::TAlbumSection& section);

struct PageView {
    std::int32_t Number = 0;
    std::int32_t Offset = 0;
    std::int64_t Length = 0;
    // A version 1 record's header words are those the store gives it.
    AlbumFormat::TPageRecord Record;

    TAlbumDef::Byte Style() const;
    // '1' for each slot the record holds, as the store shows its mask.
    AnsiString SlotMask() const;
    bool HoldsSlot(int s) const { return (Record.SlotBits() >> s & 1) != 0; }
    int SlotsHeld() const;
};

// The bytes of the album open in the store, from the file it was opened
// from, read where they lie.
class AlbumBytes {
public:
    AlbumBytes(std::FILE* file, const TAlbumDef& album);

    // False where the section does not decode whole.
    bool Section(AlbumFormat::TAlbumSection& section);
    // The record the store read at offset, length bytes long.
    bool Record(std::int64_t offset, std::int64_t length, AlbumFormat::TPageRecord& record);

private:
    TAlbumFileReader Reader;
    const std::int64_t Size;
    const bool Version2;
};

// Loads page n of an open album; false when the store cannot read it, or when
// n is not from 1 to PageCount: reading page PageCount + 1 would append one.
bool ReadPageView(TAlbumDef& album, AlbumBytes& bytes, std::int32_t n, PageView& page);

// Pages 1 to PageCount in order, each read when it is asked for, up to the
// first that cannot be read: only one page is held at a time.
class PageSequence {
public:
    PageSequence(TAlbumDef& album, AlbumBytes& bytes) : Album(album), Bytes(bytes) {}

    // The next page; false after the last one, or when it cannot be read.
    bool Next(PageView& page);
    // The page that could not be read, or 0.
    std::int32_t Failed() const { return FailedPage; }

private:
    TAlbumDef& Album;
    AlbumBytes& Bytes;
    std::int32_t Read = 0;
    std::int32_t FailedPage = 0;
};
