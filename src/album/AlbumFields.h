// The field reader and writer: the album's fields read from AlbumFile
// through the reader's blocks, every byte read counted, and counted strings
// written into the writer of any stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Albumdef.h"

struct TAlbumDef::FieldReader {
    TAlbumDef& Album;

    // AlbumFile from now on, a stream just opened or one a save wrote, read
    // from its start; or none.
    void Attach(std::FILE* stream);

    // The next count bytes, or null where the file ends first.
    const std::uint8_t* Bytes(std::size_t count) { return Album.Reading().TakeCounted(count); }
    bool Int32(std::int32_t& value);
    bool Octet(Byte& value);
    // A list count, refused with "String Read failure!" where the rule does
    // not believe it.
    bool ListCount(std::int32_t& count);
    // A counted string into text; "String Read failure!" where it cannot be
    // read, text then empty.
    bool Text(AnsiString& text);

    // Moves to a page record's offset, refused before the file's start.
    bool SeekRecord(std::int32_t offset);
    // What one read of a page record takes, as nothing tells how long it is.
    std::size_t LikelyRecordSize() const;
};

struct TAlbumDef::FieldWriter {
    TAlbumDef& Album;

    // The writer of a stream: SaveFile's buffer, or any other stream, the
    // album file among them, straight through from where it stands.
    TAlbumFileWriter& For(std::FILE* stream);

    // A counted string, refused as a text too long is.
    static bool Text(const AnsiString& text, TAlbumFileWriter& out);
    // A text or list that no reader would accept is not written: "String
    // Write failure!".
    static bool TextFits(const AnsiString& text);
    static bool ListFits(std::int32_t count);
};
