// The salvage's reading of what is there: the signature, the album section
// and the index header, found by a search where the section breaks, then
// the chain or the table as far as it holds, through the format's decodes.
#include <algorithm>

#include "AlbumCursor.h"
#include "AlbumLists.h"
#include "AlbumRecords.h"
#include "SalvageState.h"

using namespace AlbumFormat;

namespace Salvage {

namespace {

// Reads the album section's elements into the fields of an album, as far as
// they read; the element that does not and every later one keep the
// store's defaults. The list is one element: it reads whole or takes the
// default.
struct TSectionRead {
    TAlbumDef& Album;
    std::vector<std::string>& Read;

    bool Done(const char* name, bool read) {
        if (read)
            Read.push_back(name);
        return read;
    }
    template <typename Field> bool Text(const char* name, Field field, const TTextBytes& text) {
        if (text.Read())
            AssignStoredText(field(Album), text);
        return Done(name, text.Read());
    }
    template <typename Field, typename Value> void Put(const char* name, Field field, Value value) {
        TSectionFields<TAlbumDef>{Album}.Put(name, field, value);
        Done(name, true);
    }
    template <typename Count, typename List>
    bool ListCount(const char* name, Count count, List list, const TListCount& found) {
        if (!found.Believed())
            return false;
        list(Album)->Clear();
        count(Album) = found.Count;
        // A list of no strings is read whole with its count.
        return found.Count > 0 || Done(name, true);
    }
    template <typename List> bool ListText(const char* name, List list, std::int32_t i, const TTextBytes& text) {
        if (!text.Read()) {
            list(Album)->Clear();
            Album.AlbumListCount = 0;
            return false;
        }
        list(Album)->Add(StoredText(text));
        return i + 1 < Album.AlbumListCount || Done(name, true);
    }
};

} // namespace

// The bytes from offset on, first as many as first, then, where the decode
// runs short of them and the file holds more, up to LargestLook.
template <typename Decode> bool TAlbumSalvage::LookAt(std::int64_t offset, std::size_t first, Decode decode) {
    std::size_t want = first;
    for (;;) {
        std::size_t available = 0;
        const std::uint8_t* bytes = Reader.Window(offset, want, available);
        if (!bytes)
            return false;
        available = std::min<std::size_t>(available, static_cast<std::size_t>(FileSize - offset));
        bool isShort = false;
        if (decode(bytes, available, isShort))
            return true;
        if (!isShort || available >= LargestLook || offset + static_cast<std::int64_t>(available) >= FileSize)
            return false;
        want = std::min(LargestLook, 4 * available);
    }
}

std::int32_t TAlbumSalvage::WordAt(std::int64_t offset) {
    std::size_t available = 0;
    const std::uint8_t* bytes = Reader.Window(offset, Int32Size, available);
    return bytes && available >= static_cast<std::size_t>(Int32Size) ? GetInt32(bytes) : 0;
}

TRecordFound TAlbumSalvage::ReadRecord(std::int64_t offset, std::int64_t dataOffset) {
    TRecordFound found;
    if (!RecordMayBegin(offset, dataOffset, Size))
        return found;
    const std::size_t likely = Reader.LikelyRecordSize(Size - dataOffset, Header.PageCount);
    LookAt(offset, likely, [&](const std::uint8_t* bytes, std::size_t available, bool& isShort) {
        TAlbumCursor cursor(bytes, available, FileSize - offset);
        TWrittenFormCheck probe{Version2};
        const bool reads = DecodePageRecord(cursor, probe, Version2);
        isShort = cursor.EndedFirst();
        const std::size_t size = cursor.Position();
        if (!reads || offset + static_cast<std::int64_t>(size) > Size)
            return false;
        found.Reads = true;
        found.Next = probe.Next;
        found.Written = probe.Written;
        found.End = offset + static_cast<std::int64_t>(size);
        found.Zero = std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; });
        found.EndsInZero = size > 0 && bytes[size - 1] == 0;
        return true;
    });
    return found;
}

bool TAlbumSalvage::ReadSignature() {
    std::size_t available = 0;
    const std::uint8_t* bytes = Reader.Window(0, SignatureLength, available);
    const std::int32_t version =
        DecodeSignature(bytes, bytes ? available : 0, Version2Signature, AlbumFormat::Version2);
    Report.SignatureRead = version != 0;
    Version2 = version != Version1;
    return version != 0;
}

bool TAlbumSalvage::ReadSection(bool version2, TAlbumDef& album, std::vector<std::string>& read, std::int64_t& end) {
    bool whole = false;
    end = SignatureLength;
    LookAt(SignatureLength, TAlbumFileReader::SmallestBlock,
           [&](const std::uint8_t* bytes, std::size_t available, bool& isShort) {
               read.clear();
               TAlbumCursor cursor(bytes, available, FileSize - SignatureLength);
               TSectionRead reader{album, read};
               whole = DecodeAlbumSection(cursor, reader, version2);
               isShort = cursor.EndedFirst();
               end = SignatureLength + static_cast<std::int64_t>(cursor.Position());
               return whole;
           });
    return whole;
}

// A damaged signature: the version whose album section reads whole and
// whose index header then names records. Where no such header follows, the
// section is only bytes that happen to read, as zeros do: it takes the
// store's defaults, and the records' own form is version 2's unless a
// version 1 header names records.
void TAlbumSalvage::ChooseVersion() {
    std::vector<std::string> read1, read2;
    std::int64_t end1 = 0, end2 = 0;
    TAlbumDef album1, album2;
    const bool names2 = ReadSection(true, album2, read2, end2) && HeaderAfterNamesRecords(true, end2);
    const bool names1 = ReadSection(false, album1, read1, end1) && HeaderAfterNamesRecords(false, end1);
    Version2 = names2 || !names1;
    SectionEnd = SignatureLength;
    if (names2 || names1)
        SectionWhole = ReadSection(Version2, Album, Report.ElementsRead, SectionEnd);
}

bool TAlbumSalvage::HeaderAfterNamesRecords(bool version2, std::int64_t at) {
    Version2 = version2;
    TIndexHeader header;
    std::size_t available = 0;
    const std::uint8_t* bytes = Reader.Window(at, IndexHeaderSize(version2), available);
    return bytes && DecodeIndexHeader(bytes, available, version2, header) == IndexHeaderWords(version2) &&
           HeaderNamesRecords(at, header);
}

bool TAlbumSalvage::ReadIndexHeader(std::int64_t at) {
    std::size_t available = 0;
    const std::uint8_t* bytes = Reader.Window(at, IndexHeaderSize(Version2), available);
    if (!bytes || DecodeIndexHeader(bytes, available, Version2, Header) < IndexHeaderWords(Version2))
        return false;
    Report.IndexOffset = at;
    DataOffset = DataOffsetOf(static_cast<std::int32_t>(at), Version2);
    return true;
}

// Whether the header's offsets name records in the written form: in
// version 2 the first and the last page, the last ending the chain; in
// version 1 the first page.
bool TAlbumSalvage::HeaderNamesRecords(std::int64_t at, const TIndexHeader& header) {
    const std::int64_t dataOffset = at + IndexHeaderSize(Version2);
    if (header.PageCount < 1)
        return false;
    if (!Version2) {
        const TRecordFound first = ReadRecord(header.Table[0], dataOffset);
        return first.Reads && first.Written && !first.Zero;
    }
    if (!RecordMayBegin(header.FirstPageOffset, dataOffset, Size) ||
        !RecordMayBegin(header.LastPageOffset, dataOffset, Size))
        return false;
    const TRecordFound first = ReadRecord(header.FirstPageOffset, dataOffset);
    const TRecordFound last = ReadRecord(header.LastPageOffset, dataOffset);
    return first.Reads && first.Written && last.Reads && last.Written && last.Next == 0;
}

// After a damaged album section, the words from where it broke on that make
// an index header naming records.
void TAlbumSalvage::FindIndexHeader() {
    const std::int64_t end = std::min(Size - IndexHeaderSize(Version2), SectionEnd + std::int64_t{LargestLook});
    for (std::int64_t at = SectionEnd; at <= end; ++at) {
        TIndexHeader header;
        header.PageCount = WordAt(at);
        if (header.PageCount < 1)
            continue;
        std::size_t available = 0;
        const std::uint8_t* bytes = Reader.Window(at, IndexHeaderSize(Version2), available);
        DecodeIndexHeader(bytes, available, Version2, header);
        if (HeaderNamesRecords(at, header) && ReadIndexHeader(at)) {
            Report.IndexFoundBySearch = true;
            return;
        }
    }
}

// Tells a record of the chain that overlaps one read before it, or is one
// of them. While the chain runs one way through the file the last record
// read tells it; once it turns, where every record begins and ends is kept.
class TChainOverlaps {
public:
    bool Overlap(const std::deque<TSpan>& before, const TSpan& span) {
        if (Way != Direction::Turned && Runs(before, span))
            return false;
        if (Way != Direction::Turned)
            Turn(before);
        if (!Begins.Insert(span.Begin) || Overlaps(span))
            return true;
        Ends.Insert(span.End);
        return false;
    }

private:
    enum class Direction { Either, Up, Down, Turned };

    bool Runs(const std::deque<TSpan>& before, const TSpan& span) {
        const bool up = before.empty() || span.Begin >= before.back().End;
        const bool down = before.empty() || span.End <= before.back().Begin;
        if (up && Way != Direction::Down)
            Way = before.empty() ? Direction::Either : Direction::Up;
        else if (down && Way != Direction::Up)
            Way = Direction::Down;
        else
            return false;
        return true;
    }
    void Turn(const std::deque<TSpan>& before) {
        Way = Direction::Turned;
        for (const TSpan& span : before) {
            Begins.Insert(span.Begin);
            Ends.Insert(span.End);
        }
    }
    // One begins inside it, or one holds its first byte, which the least
    // end after that byte then tells, coming before any record that begins
    // after it.
    bool Overlaps(const TSpan& span) const {
        std::int32_t after = 0, endAfter = 0;
        const bool begun = Begins.Following(span.Begin, after);
        if (begun && after < span.End)
            return true;
        return Ends.Following(span.Begin, endAfter) && (!begun || endAfter <= after);
    }

    Direction Way = Direction::Either;
    TOffsetSet Begins, Ends;
};

// Follows the chain from the header's first page as the store does, as
// long as it holds: to a record that does not read, or one that overlaps a
// record read before it. A chain of the header's pages that ends at its last
// page is the album as the store reads it, whatever lies between and after
// its records. Any other chain ends before the first record that MadeUp
// refuses, and a record not in the written form is taken only where the
// chain goes on through it.
void TAlbumSalvage::WalkChain() {
    TChainOverlaps overlaps;
    constexpr std::size_t None = std::numeric_limits<std::size_t>::max();
    std::size_t refused = None, unwritten = 0;
    bool ended = false, overlapped = false;
    for (std::int32_t offset = Header.FirstPageOffset; offset != 0 && RecordMayBegin(offset, DataOffset, Size);) {
        const TRecordFound record = ReadRecord(offset);
        const TSpan span{offset, static_cast<std::int32_t>(record.End)};
        overlapped = record.Reads && overlaps.Overlap(Taken, span);
        if (!record.Reads || overlapped)
            break;
        if (refused == None && MadeUp(record, offset))
            refused = Taken.size();
        Taken.push_back(span);
        if (refused == None)
            unwritten = record.Written ? 0 : unwritten + 1;
        ended = record.Next == 0 && offset == Header.LastPageOffset;
        NamesPastEnd = NamesPastEnd || record.Next >= FileSize;
        offset = record.Next;
    }
    // The store reads the header's pages along the chain, round a loop too.
    const std::int64_t storeReads =
        overlapped ? std::int64_t{Header.PageCount}
                   : std::min<std::int64_t>(Header.PageCount, static_cast<std::int64_t>(Taken.size()));
    ChainWhole = ended && static_cast<std::int64_t>(Taken.size()) == Header.PageCount;
    if (!ChainWhole && refused != None)
        Taken.resize(refused);
    if (!ChainWhole && (refused != None || !ended))
        Taken.resize(Taken.size() - unwritten);
    Report.StoreReadsHeld = static_cast<std::int64_t>(Taken.size()) >= storeReads;
    SortTaken();
    Report.PagesFromIndex = static_cast<std::int64_t>(Taken.size());
}

// Bytes that are all zero are a page only at LastPageOffset, and a record
// cut short by zeros is none.
bool TAlbumSalvage::MadeUp(const TRecordFound& record, std::int64_t offset) {
    return (record.Zero && offset != Header.LastPageOffset) || CutShortByZeros(record);
}

// Zeros written over a record from inside it on leave a shorter record that
// reads, ends in a zero byte and is followed by zeros, where a record of a
// sound file is followed by the next-page word of another or by the empty
// last page; such a record is refused. Bytes all zero have a rule of their own.
bool TAlbumSalvage::CutShortByZeros(const TRecordFound& record) {
    return !record.Zero && record.EndsInZero && record.End + Int32Size <= FileSize &&
           record.End != Header.LastPageOffset && WordAt(record.End) == 0;
}

// The table entries that read, each a page; entries may name one record
// for several pages, as the store reads them. A table whose every entry
// reads is the album as the store reads it, zeros and all; in any other,
// bytes all zero are no page.
void TAlbumSalvage::WalkTable() {
    const std::int32_t entries = std::min(Header.PageCount, Version1TableEntries);
    if (!TakeTableEntries(entries, false)) {
        Taken.clear();
        Version1Pages.clear();
        TakeTableEntries(entries, true);
    }
    Report.PagesFromIndex = static_cast<std::int64_t>(Version1Pages.size());
    Report.StoreReadsHeld = Report.PagesFromIndex == entries;
    SortTaken();
    FillTableGaps();
}

// Whether every entry was taken; unjudged, the first that is not ends it.
bool TAlbumSalvage::TakeTableEntries(std::int32_t entries, bool judged) {
    for (std::int32_t j = 0; j < entries; ++j) {
        const std::int32_t offset = Header.Table[j];
        const bool again = std::find(Version1Pages.begin(), Version1Pages.end(), offset) != Version1Pages.end();
        if (again) {
            Version1Pages.push_back(offset);
            continue;
        }
        const TRecordFound record = ReadRecord(offset);
        const bool clash = std::any_of(Taken.begin(), Taken.end(),
                                       [&](const TSpan& t) { return t.Begin < record.End && offset < t.End; });
        if (!record.Reads || (judged && record.Zero) || clash) {
            if (!judged)
                return false;
            continue;
        }
        Taken.push_back({offset, static_cast<std::int32_t>(record.End)});
        Version1Pages.push_back(offset);
    }
    return true;
}

// Records in the written form that exactly fill the gap after a table's
// record, up to the next one, are the pages after it; only as many as the
// table's entries lost, since a sound file may hold records no page names.
void TAlbumSalvage::FillTableGaps() {
    const std::deque<TSpan> table = Taken;
    std::int64_t lost = std::int64_t{std::min(Header.PageCount, Version1TableEntries)} - Report.PagesFromIndex;
    for (std::size_t i = 0; i + 1 < table.size() && lost > 0; ++i) {
        std::vector<TSpan> records;
        if (table[i].End >= table[i + 1].Begin || !FillsGap(table[i].End, table[i + 1].Begin, records) ||
            static_cast<std::int64_t>(records.size()) > lost)
            continue;
        lost -= static_cast<std::int64_t>(records.size());
        auto after = std::find(Version1Pages.begin(), Version1Pages.end(), table[i].Begin);
        for (const TSpan& record : records) {
            after = Version1Pages.insert(after + 1, record.Begin);
            Taken.push_back(record);
        }
        Report.PagesFromSearch += static_cast<std::int64_t>(records.size());
    }
    SortTaken();
}

bool TAlbumSalvage::FillsGap(std::int64_t from, std::int64_t to, std::vector<TSpan>& records) {
    while (from < to) {
        const TRecordFound record = ReadRecord(from);
        if (!record.Reads || !record.Written || record.Zero || record.End > to)
            return false;
        records.push_back({static_cast<std::int32_t>(from), static_cast<std::int32_t>(record.End)});
        from = record.End;
    }
    return true;
}

} // namespace Salvage
