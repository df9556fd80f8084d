// A page record of AlbumFile that a save copies as it lies, held in the
// reader's buffer: one in the written form that the reader's RecordWindow
// holds whole. Any other record is read and written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AlbumFileWriter.h"
#include "AlbumFormat.h"
#include "AlbumSave.h"
#include "Albumdef.h"

// The step that copies a record: its size bytes, a version 2 record's, as they
// lie, but for the next-page word, which is next. The save's copy and the
// salvage's write both take it. Inline, as a save copies most records here.
inline bool PutRecordAs(TAlbumFileWriter& out, const std::uint8_t* bytes, std::size_t size, std::int32_t next) {
    std::uint8_t word[AlbumFormat::NextPageWordSize];
    AlbumFormat::PutNextPageOffset(word, next);
    return out.Put(word, sizeof word) && out.Put(bytes + sizeof word, size - sizeof word);
}

struct TAlbumDef::Save::RecordCopy {
    const std::uint8_t* Bytes = nullptr;
    std::size_t Size = 0;
    std::int32_t NextPageOffset = 0;
    std::int32_t SlotBits = 0;

    // Whether page n's record may be copied as it lies; it is then held here.
    bool Scan(TAlbumDef& album, std::int32_t n);
    // What reading the page does besides loading it.
    void Pass(TAlbumDef& album, std::int32_t n) const;
    // Writes it into the file the save writes, as page n.
    bool Write(TAlbumDef& album, std::int32_t n) const;
};
