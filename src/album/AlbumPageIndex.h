// The page index of the file being read: the offsets of its page records
// learned so far (the album's PageOffsets, in page order), the records seen,
// which tell a chain that loops, and the last of them in the file, after
// which no record lies.
#pragma once

#include <algorithm>
#include <cstdint>

#include "AlbumFormat.h"
#include "AlbumSeenRecords.h"
#include "Vcl.h"

class TPageIndex {
public:
    explicit TPageIndex(TList& offsets) : Offsets(offsets) {}

    // Nothing learned: a file just opened.
    void Clear();
    // Once its index header is read: the file holds about pages records in
    // fileSize bytes.
    void Cover(std::int64_t fileSize, std::int32_t pages) { Seen.Cover(fileSize, pages); }
    // Learns the next page's offset; refused for one already seen or where
    // no record may begin: a damaged version 2 file may hold a chain that
    // loops or leads anywhere, and such an offset ends whatever walk found
    // it. Inline, as a walk along the chain learns every page here.
    bool Learn(std::int32_t offset, std::int32_t dataOffset, std::int64_t fileSize) {
        if (!AlbumFormat::RecordMayBegin(offset, dataOffset, fileSize) || !See(offset))
            return false;
        Offsets.Add(offset);
        return true;
    }
    // Page n's record now lies at position, appended when it is the next
    // page; inReadFile when it was written into the file being read, which
    // then holds one more record. Whether the offsets changed.
    bool Place(std::int32_t n, std::int32_t position, bool inReadFile);
    // Drops the offsets learned past the first count.
    void CutTo(int count);
    // Learns the records afresh from the offsets: another file is read now.
    void Relearn();

    // The offset that a walk likely learns next, named by the record it reads.
    void Foresee(std::int32_t offset) const { Seen.Foresee(offset); }

    // Whether another record lies after the one at offset.
    bool RecordFollows(std::int32_t offset) const { return offset < LastRecord; }

private:
    // False for a record seen already. A version 1 table may name an offset
    // before the file's start, where no record lies: it is not kept.
    bool See(std::int32_t offset) {
        LastRecord = std::max(LastRecord, offset);
        return offset < 0 || Seen.Insert(offset);
    }

    TList& Offsets;
    TSeenRecords Seen;
    std::int32_t LastRecord = 0;
};
