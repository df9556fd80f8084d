// The chain and index: where the pages of the file being read lie, learned
// from the records read, and page n read or written at its place, the
// page codec laying out the record, linked into the chain with the index
// header, the offset list and the previous page's next-page offset kept right.
#include "AlbumChain.h"

#include "AlbumFields.h"
#include "AlbumFormat.h"
#include "AlbumPageCodec.h"
#include "Albumdef.h"

using namespace AlbumFormat;

// DataOffset stays AlbumFile's while a save writes another file.
bool TAlbumDef::Chain::Learn(std::int32_t offset) {
    return Album.PageIndex.Learn(offset, Album.DataOffset, Album.AlbumFileSize);
}

// Reading the pages in order learns where each next one lies here, with no
// walk: page n's next-page offset, when the index ends at page n.
void TAlbumDef::Chain::LearnNext(std::int32_t n, std::int32_t next) {
    if (next != 0 && Album.PageOffsets->Count() == n && n < Album.PageCount)
        Learn(next);
}

bool TAlbumDef::Chain::Complete() {
    TAlbumDef& a = Album;
    if (a.FileVersion < a.CurrentVersion || !a.AlbumFile)
        return false;
    std::int32_t offset = 0;
    if (a.PageOffsets->Count() == 0) {
        offset = a.FirstPageOffset;
        if (offset != 0 && a.PageOffsets->Count() < a.PageCount && !Learn(offset))
            return false;
    } else {
        offset = static_cast<std::int32_t>(a.PageOffsets->Get(a.PageOffsets->Count() - 1));
    }
    // The reader's blocks grow while the chain runs forward through them. A
    // walk reads no page, so what it reads is not counted as page bytes.
    TAlbumFileReader& reader = a.Reading();
    while (offset != 0) {
        reader.Seek(offset);
        reader.Expect(offset, NextPageWordSize);
        const std::uint8_t* record = reader.Take(NextPageWordSize);
        if (!record)
            break;
        const std::int32_t next = GetNextPageOffset(record);
        if (a.PageOffsets->Count() >= a.PageCount || next == 0 || !Learn(next) || a.PageOffsets->Count() >= a.PageCount)
            break;
        offset = next;
    }
    return a.PageOffsets->Count() >= a.PageCount;
}

// Reading the pages in order learns where each next one lies, from its
// header, with no walk. A file that did not open as an album is not read.
bool TAlbumDef::Chain::ReadPage(std::int32_t n) {
    TAlbumDef& a = Album;
    if (!a.Open.MayRead())
        return false;
    PageCodec{a}.Reset();
    if (a.PageOffsets->Count() < n) {
        Complete();
        if (a.PageOffsets->Count() < n) {
            FieldReader{a}.Note(TAlbumStatus::Failure::PageNotFound, -1, n);
            return false;
        }
    }
    const auto offset = static_cast<std::int32_t>(a.PageOffsets->Get(n - 1));
    if (!FieldReader{a}.SeekRecord(offset)) {
        FieldReader{a}.Note(TAlbumStatus::Failure::PageBeforeFile, offset, n);
        return false;
    }
    bool headerRead = false;
    const bool read = PageCodec{a}.Read(n, headerRead);
    if (headerRead)
        LearnNext(n, a.NextPageOffset);
    if (!read)
        return false;
    a.CurrentPage = n;
    return true;
}

// Whatever makes a write refuse is found before the first byte changes: the
// place, then the record laid out whole.
bool TAlbumDef::Chain::WritePage(std::int32_t n, TAlbumFileWriter& out, NextRecord next) {
    std::int32_t position = 0;
    if (!Place(n, out, next, position) || !PageCodec{Album}.Build())
        return false;
    return PutRecord(n, out, next, position, Album.PageRecord);
}

// Page n's offset is the writer's position, where the stream is left for
// the record. Refused, writing nothing: a file that did not open as an album, a
// page number outside 1 to PageCount + 1, a page whose predecessor is not
// known, or, when the offset list gives the next-page offset, a page before
// the last whose successor is not known (its record would end the chain).
bool TAlbumDef::Chain::Place(std::int32_t n, TAlbumFileWriter& out, NextRecord next, std::int32_t& position) {
    const std::int64_t at = out.Position();
    if (at <= 0 || !Album.Open.MayRead() || n < 1 || n - 1 > Album.PageCount)
        return false;
    position = static_cast<std::int32_t>(at);
    const int known = Album.PageOffsets->Count();
    // A save learns each page's successor as it reads the page.
    if (next == NextRecord::AsIndexed && known < Album.PageCount)
        Complete();
    const std::int32_t needed = next == NextRecord::AsIndexed && n < Album.PageCount ? n + 1 : n - 1;
    // A refused write leaves the offset list as it found it: what its walk
    // learned is dropped again.
    if (Album.PageOffsets->Count() < needed) {
        Album.PageIndex.CutTo(known);
        return false;
    }
    // The stream is sought here, between its reading and the record's writing.
    return out.Seek(position);
}

// The record reaches the file before the index names it.
bool TAlbumDef::Chain::PutRecord(std::int32_t n, TAlbumFileWriter& out, NextRecord next, std::int32_t position,
                                 std::vector<std::uint8_t>& record) {
    PutNextPageOffset(record.data(), NextPageOffsetOf(n, position, record.size(), next));
    return out.Put(record.data(), record.size()) && Link(n, out, next, position, record.size());
}

// Once the record of page n lies at position, the offset list and the file's
// index are made to name it: first the link that leads to it, then the last
// page offset, then the page count, so that a write cut short leaves at worst
// a chain that runs on past the page count, which the store never follows.
// In the album file the record is flushed first; the file a save writes is
// not the album until it is complete. The stream is left at the record's end.
bool TAlbumDef::Chain::Link(std::int32_t n, TAlbumFileWriter& out, NextRecord next, std::int32_t position,
                            std::size_t size) {
    if (!out.Commit())
        return false;
    const bool listChanged = Album.PageIndex.Place(n, position, out.WritesReadFile());
    // Written one after another, the previous record points here already;
    // otherwise its next-page offset, its first word, is set.
    if (listChanged && n >= 2 && next == NextRecord::AsIndexed) {
        const auto previous = static_cast<std::int32_t>(Album.PageOffsets->Get(n - 2));
        if (!out.PutInt32At(previous, position))
            return false;
    }
    return WriteIndexWords(n, out, position) && out.Seek(position + static_cast<std::int64_t>(size));
}

// The first and last page offsets and the page count, each in memory and then
// in the header, where page n at position changes them.
bool TAlbumDef::Chain::WriteIndexWords(std::int32_t n, TAlbumFileWriter& out, std::int32_t position) {
    TAlbumDef& a = Album;
    if (n == 1 && position != a.FirstPageOffset) {
        a.FirstPageOffset = position;
        if (!out.PutInt32At(a.IndexOffset + FirstPageWord, position))
            return false;
    }
    if (n >= a.PageCount && position != a.LastPageOffset) {
        a.LastPageOffset = position;
        if (!out.PutInt32At(a.IndexOffset + LastPageWord, position))
            return false;
    }
    if (n > a.PageCount) {
        a.PageCount = n;
        return out.PutInt32At(a.IndexOffset + PageCountWord, a.PageCount);
    }
    return true;
}

// The next page is the one the offset list holds after page n, or, when the
// pages are written one after another, the one that begins where this record ends.
std::int32_t TAlbumDef::Chain::NextPageOffsetOf(std::int32_t n, std::int32_t position, std::size_t size,
                                                NextRecord next) const {
    if (next == NextRecord::Follows)
        return n < Album.PageCount ? static_cast<std::int32_t>(position + static_cast<std::int64_t>(size)) : 0;
    return n >= Album.PageOffsets->Count() ? 0 : static_cast<std::int32_t>(Album.PageOffsets->Get(n));
}
