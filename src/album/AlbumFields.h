// The field reader and writer: the album's fields read from AlbumFile
// through the reader's blocks, every byte read counted, and counted strings
// written into the writer of any stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "AlbumFormat.h"
#include "AlbumLists.h"
#include "AlbumRecords.h"
#include "Albumdef.h"

struct TAlbumDef::FieldReader {
    TAlbumDef& Album;

    // AlbumFile from now on, a stream just opened or one a save wrote, read
    // from its start; or none.
    void Attach(std::FILE* stream);

    // The next count bytes, or null where the file ends first. Inline, as
    // every field of every page read passes here.
    const std::uint8_t* Bytes(std::size_t count) { return Album.Reading().TakeCounted(count); }
    bool Int32(std::int32_t& value) {
        const std::int64_t at = Album.Reading().Position();
        const std::uint8_t* bytes = Bytes(AlbumFormat::Int32Size);
        if (!bytes)
            return Ended(at);
        value = AlbumFormat::GetInt32(bytes);
        return true;
    }
    bool Octet(Byte& value) {
        const std::int64_t at = Album.Reading().Position();
        const std::uint8_t* byte = Bytes(1);
        if (!byte)
            return Ended(at);
        value = *byte;
        return true;
    }
    // A list count as the rule finds it, with "String Read failure!" where
    // the word is held and not believed.
    AlbumFormat::TListCount ListCount();
    // A counted string's bytes, held until the next read; "String Read
    // failure!" where it cannot be read. The reader moves past the whole
    // string; past its length word alone when that is outside the rule;
    // past what the file holds when it ends first. Kept inline in the walk,
    // where the compiler would not: out of line the bytes went through memory
    // to the sink, 8% of a page read.
    [[gnu::always_inline]] bool Text(AlbumFormat::TTextBytes& text) {
        TAlbumFileReader& reader = Album.Reading();
        std::size_t available = 0;
        const AlbumFormat::TCountedString found = reader.CountedString(reader.Position(), available);
        if (!found.Whole())
            return TextRefused(found, available, reader.Position());
        reader.SkipCounted(found.Size);
        const auto length = static_cast<std::size_t>(found.Length);
        text = {found.Text, length, found.Text + length};
        return true;
    }
    // The same into text, empty where it cannot be read.
    bool Text(AnsiString& text) {
        AlbumFormat::TTextBytes bytes;
        const bool read = Text(bytes);
        AlbumFormat::AssignStoredText(text, bytes);
        return read;
    }

    // Moves to a page record's offset, refused before the file's start.
    bool SeekRecord(std::int32_t offset);
    // What one read of a page record takes, as nothing tells how long it is.
    std::size_t LikelyRecordSize() const;

    // The file ends inside the element at offset; a read that failed there
    // is told with its system error.
    bool Ended(std::int64_t offset);
    // What failed at offset in the file being read, with value.
    void Note(TAlbumStatus::Failure what, std::int64_t offset, std::int64_t value);

private:
    bool TextRefused(const AlbumFormat::TCountedString& found, std::size_t available, std::int64_t at);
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
