// The chain and index: where the pages of the file being read lie, learned
// from the records read, and a page read at its place, or written, placed
// and linked into the chain with the index header kept right; the page
// codec, below it, decodes and lays out the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AlbumFileWriter.h"
#include "Albumdef.h"

struct TAlbumDef::Chain {
    TAlbumDef& Album;

    // Learns the next page's offset; refused for one seen already or where
    // no record of AlbumFile may begin.
    bool Learn(std::int32_t offset);
    // Page n's next-page offset, learned when the index ends at page n.
    void LearnNext(std::int32_t n, std::int32_t next);
    // The offsets walked along the chain up to the page count; whether they
    // reach it.
    bool Complete();

    // Page n, 1 to PageCount, read into the current-page fields and made
    // the current page.
    bool ReadPage(std::int32_t n);
    // The current page as page n at the writer's position: placed, laid out
    // by the page codec, then linked.
    bool WritePage(std::int32_t n, TAlbumFileWriter& out, NextRecord next);

    // Page n's place, the writer's position, with what the record needs
    // known; refused, writing nothing, where it cannot be written there.
    bool Place(std::int32_t n, TAlbumFileWriter& out, NextRecord next, std::int32_t& position);
    // Once page n's record of size bytes lies at position: the link that
    // leads to it, then the index header's words.
    bool Link(std::int32_t n, TAlbumFileWriter& out, NextRecord next, std::int32_t position, std::size_t size);
    std::int32_t NextPageOffsetOf(std::int32_t n, std::int32_t position, std::size_t size, NextRecord next) const;
    // Page n's record, laid out but for its next-page offset, written at
    // position, where Place put the writer, and linked.
    bool PutRecord(std::int32_t n, TAlbumFileWriter& out, NextRecord next, std::int32_t position,
                   std::vector<std::uint8_t>& record);

private:
    bool WriteIndexWords(std::int32_t n, TAlbumFileWriter& out, std::int32_t position);
};
