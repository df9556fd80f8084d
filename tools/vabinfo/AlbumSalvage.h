// Gets back every page of a damaged album that can still be read, into a new
// sound album of the current version, and never a page that was not there.
// The damaged file is only read; the new one is written beside its name and
// takes it only when whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Vcl.h"

struct SkippedRange {
    std::int64_t Begin = 0;
    std::int64_t End = 0;
    std::string Why;
};

struct SalvageReport {
    // 1 or 2; 0 for a file that is no album of either version.
    int FormatVersion = 0;
    bool SignatureRead = false;
    // The album section's elements, in file order, that read; the others
    // took the store's defaults.
    std::vector<std::string> ElementsRead;
    std::vector<std::string> ElementsDefaulted;
    // Where the index header lies, and whether it was found by a search
    // after a damaged album section; -1 when it was not found.
    std::int64_t IndexOffset = -1;
    bool IndexFoundBySearch = false;
    std::int32_t PageCount = 0;
    // The pages taken: from the chain or the offset table, and by the search.
    std::int64_t PagesFromIndex = 0;
    std::int64_t PagesFromSearch = 0;
    std::int64_t PagesMissing = 0;
    // Every page that the store reads from the file came back: the chain
    // (or the offset table) as far as the store follows it.
    bool StoreReadsHeld = false;
    // The bytes after the index header that no page taken covers, at most
    // MaxSkippedShown of them, and how many more there are.
    std::vector<SkippedRange> Skipped;
    std::int64_t MoreSkipped = 0;
    // Whether the new album was made, and why not; or, made, why its name
    // may not last.
    bool Made = false;
    std::string Failure;

    static constexpr std::size_t MaxSkippedShown = 100;
    std::int64_t PagesTaken() const { return PagesFromIndex + PagesFromSearch; }
    // Everything came back: the signature, the album section, the index
    // header, every page the store reads and every page the header counts.
    bool Whole() const;
};

// Reads damaged, from its start, and makes the album out; the report tells
// what came back and what did not.
SalvageReport SalvageAlbum(std::FILE* damaged, const AnsiString& out);
