#include "AlbumSalvage.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <limits>
#include <vector>

#include "AlbumCursor.h"
#include "AlbumFileReader.h"
#include "AlbumFileWriter.h"
#include "AlbumFormat.h"
#include "AlbumLists.h"
#include "AlbumOffsetSet.h"
#include "AlbumRecords.h"
#include "AlbumSaveSteps.h"
#include "Albumdef.h"
#include "Files.h"

using namespace AlbumFormat;

namespace {

// The most of one record, or of the album section, looked at in memory: a
// longer one is not taken.
constexpr std::size_t LargestLook = std::size_t{4} << 20;
// The most candidates the search keeps, 16 bytes each and 9 more while
// they are confirmed; the rules look at them all at once, so the search
// stops where they fill.
constexpr std::size_t MostCandidates = std::size_t{1} << 18;

// What one look at the bytes from an element or a record on found.
struct TRecordFound {
    bool Reads = false;
    std::int64_t End = 0;
    std::int32_t Next = 0;
    bool Written = true;
    bool Zero = false;
    bool EndsInZero = false;
};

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

// The names of the album section's elements, in file order.
struct TSectionNames {
    std::vector<std::string> Names;

    bool Add(const char* name) {
        Names.push_back(name);
        return true;
    }
    template <typename Field> bool Text(const char* name, Field) { return Add(name); }
    template <typename Field> bool Byte(const char* name, Field, Presence) { return Add(name); }
    template <typename Field> bool Code(const char* name, Field, Presence) { return Add(name); }
    template <typename Field> bool Int32(const char* name, Field, Presence) { return Add(name); }
    template <typename Count, typename List> bool ListCount(const char* name, Count, List, std::int32_t& strings) {
        strings = 0;
        return Add(name);
    }
    template <typename List> bool ListText(const char*, List, std::int32_t) { return true; }
};

// Writes each element of the new album into the writer, as the format
// encodes it.
struct TWriterOut {
    TAlbumFileWriter& Out;

    bool Int32(std::int32_t value) { return Out.PutInt32(value); }
    bool Octet(std::uint8_t value) { return Out.PutByte(value); }
    bool Text(const AnsiString& text) {
        std::uint8_t bytes[LargestCountedString];
        const std::uint8_t* end = EncodeCountedString(text.data(), text.size(), bytes);
        return Out.Put(bytes, static_cast<std::size_t>(end - bytes));
    }
    bool ListCount(std::int32_t count) { return Out.PutInt32(count); }
};

struct TSpan {
    std::int32_t Begin;
    std::int32_t End;
};

bool BeginsBefore(const TSpan& a, const TSpan& b) { return a.Begin < b.Begin; }

// A record the search found in the written form; MaxEndBefore is the
// furthest end of the candidates before it.
struct TCandidate {
    std::int32_t Begin;
    std::int32_t End;
    std::int32_t Next;
    std::int32_t MaxEndBefore;
};

enum class Candidacy : std::uint8_t { Open, Taken };

// A record read whole, the chain's or a candidate, by the record it names.
struct TNamer {
    std::int32_t Next;
    std::int32_t Begin;
};

bool NamesBefore(const TNamer& a, const TNamer& b) {
    return a.Next < b.Next || (a.Next == b.Next && a.Begin < b.Begin);
}

class TAlbumSalvage {
public:
    TAlbumSalvage(std::FILE* damaged, const AnsiString& out) : Out(out) {
        Reader.Attach(damaged, 0);
        FileSize = FileSizeOf(damaged);
        // Offsets are int32 words: a record beyond them is never named.
        Size = std::min<std::int64_t>(FileSize, std::numeric_limits<std::int32_t>::max());
    }
    SalvageReport Run();

private:
    const AnsiString Out;
    TAlbumFileReader Reader;
    std::int64_t FileSize = 0;
    std::int64_t Size = 0;
    SalvageReport Report;
    bool Version2 = true;
    TAlbumDef Album;
    std::int64_t SectionEnd = 0;
    bool SectionWhole = false;
    TIndexHeader Header;
    std::int32_t DataOffset = 0;
    // The chain holds the header's pages and ends at its last page, as a
    // sound file's does: the album as the store reads it, taken whole.
    bool ChainWhole = false;
    // A record of the chain names a place at or past the end of the file.
    bool NamesPastEnd = false;
    // The records taken, in file order once the chain is read: in blocks,
    // so that growing never holds them twice.
    std::deque<TSpan> Taken;
    // A version 1 album's pages, by their records' offsets, in page order.
    std::vector<std::int32_t> Version1Pages;
    std::vector<TCandidate> Candidates;
    std::vector<Candidacy> States;
    // The search stopped with the candidates full: what lies after is not known.
    bool SearchFilled = false;
    std::vector<TNamer> Namers;
    // The last byte after the index header that no record read whole
    // covers; past the file's end where the file was cut or not searched.
    std::int64_t LastUnreadable = -1;
    TOffsetSet Named;
    std::vector<std::uint32_t> Work;
    // Where the candidates that no rule took begin, which the skipped
    // ranges tell as ambiguous.
    std::vector<std::int32_t> Unconfirmed;

    template <typename Decode> bool LookAt(std::int64_t offset, std::size_t first, Decode decode);
    std::int32_t WordAt(std::int64_t offset);
    TRecordFound ReadRecord(std::int64_t offset, std::int64_t dataOffset);
    TRecordFound ReadRecord(std::int64_t offset) { return ReadRecord(offset, DataOffset); }

    bool ReadSignature();
    bool ReadSection(bool version2, TAlbumDef& album, std::vector<std::string>& read, std::int64_t& end);
    void ChooseVersion();
    bool ReadIndexHeader(std::int64_t at);
    bool HeaderNamesRecords(std::int64_t at, const TIndexHeader& header);
    bool HeaderAfterNamesRecords(bool version2, std::int64_t at);
    void FindIndexHeader();

    void TakePages();
    void WalkChain();
    bool MadeUp(const TRecordFound& record, std::int64_t offset);
    bool CutShortByZeros(const TRecordFound& record);
    void WalkTable();
    bool TakeTableEntries(std::int32_t entries, bool judged);
    void FillTableGaps();
    bool FillsGap(std::int64_t from, std::int64_t to, std::vector<TSpan>& records);

    void Search();
    std::int64_t SearchFrom(std::int64_t start);
    bool SearchGap(std::int64_t& from, std::int64_t to);
    bool PassesPretest(std::int64_t at, const std::uint8_t* bytes, std::size_t available) const;
    void Confirm();
    void IndexNamers();
    void FindUnreadable();
    const TNamer* HighestNaming(std::int32_t next) const;
    void TakeLastPage();
    void TakePredecessor(std::int32_t begin);
    void TakeHighestNaming(std::int32_t next, std::int64_t namedAt);
    bool NamedByTaken(std::int32_t begin) const;
    std::size_t CandidateAt(std::int32_t begin) const;
    bool OverlapsTaken(std::size_t i) const;
    bool TryTake(std::size_t i);
    void TakeCandidates();

    void NoteSkipped();
    std::string WhySkipped(std::int64_t from, std::int64_t to);
    bool HoldsUnconfirmed(std::int64_t from, std::int64_t to) const;
    void CountMissing();

    void SortTaken();
    std::size_t SpanAt(std::int32_t begin) const;
    std::size_t SpanAfter(std::size_t s, std::int32_t next) const;
    template <typename Visit> bool VisitPages(Visit visit);
    bool WriteOut(TAlbumFileWriter& out);
    // Gives the record's own next-page offset in next.
    bool WriteRecord(TAlbumFileWriter& out, const TSpan& span, std::vector<std::uint8_t>& scratch, std::int32_t& next);
    void MakeOut();
    bool WriteBeside(const AnsiString& name);
};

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

// Every byte that no record taken covers, from the end of the index header
// (or of what was read) on, in one pass; the candidates are confirmed all
// at once, as the rules look at every record read.
void TAlbumSalvage::Search() {
    SearchFilled = SearchFrom(DataOffset) < Size;
    Confirm();
    TakeCandidates();
}

// Searches from start on until the candidates fill; gives where it stopped.
std::int64_t TAlbumSalvage::SearchFrom(std::int64_t start) {
    std::int64_t from = start;
    for (const TSpan& span : Taken) {
        if (span.End <= start)
            continue;
        if (!SearchGap(from, span.Begin))
            return from;
        from = std::max<std::int64_t>(from, span.End);
    }
    return SearchGap(from, Size) ? Size : from;
}

// The cheap test of an offset: a next-page word that may name a record, a
// mask value of the written form, and a first text that a written slot has.
bool TAlbumSalvage::PassesPretest(std::int64_t at, const std::uint8_t* bytes, std::size_t available) const {
    const std::int32_t next = GetNextPageOffset(bytes);
    const std::int32_t mask = GetInt32(bytes + Int32Size);
    if (static_cast<std::uint32_t>(mask) >= 2u * static_cast<std::uint32_t>(MaskPower(StyleRExponent)) ||
        !TWrittenForm::MaskValue(mask))
        return false;
    if (next != 0 && (next == at || !RecordMayBegin(next, DataOffset, Size)))
        return false;
    // Eight zero bytes are a page only where the chain leads to them.
    if (SlotBitsOfMaskValue(mask) == 0)
        return next != 0 || mask != 0;
    if (available < static_cast<std::size_t>(PageHeaderSize) + Int32Size)
        return false;
    const std::int32_t length = GetInt32(bytes + PageHeaderSize);
    return TextLengthFits(length) && TWrittenForm::SlotWritten(static_cast<std::size_t>(length));
}

// False when the candidates filled first; from is then where it stopped.
bool TAlbumSalvage::SearchGap(std::int64_t& from, std::int64_t to) {
    std::int64_t& at = from;
    while (at + PageHeaderSize <= to) {
        if (Candidates.size() == MostCandidates)
            return false;
        std::size_t available = 0;
        // All that the reader holds from there on: a record looked at since
        // may have moved its block.
        const std::uint8_t* bytes = Reader.Window(at, PageHeaderSize + Int32Size, available);
        if (!bytes || available < static_cast<std::size_t>(PageHeaderSize))
            return true;
        const std::int64_t base = at;
        const std::int64_t end = base + static_cast<std::int64_t>(available);
        const std::int64_t last = std::min(to, end) - PageHeaderSize;
        while (at <= last && !PassesPretest(at, bytes + (at - base), static_cast<std::size_t>(end - at)))
            ++at;
        if (at > last)
            continue;
        const TRecordFound record = ReadRecord(at);
        if (record.Reads && record.Written && record.End <= to && !CutShortByZeros(record)) {
            const std::int32_t furthest =
                Candidates.empty() ? 0 : std::max(Candidates.back().MaxEndBefore, Candidates.back().End);
            Candidates.push_back(
                {static_cast<std::int32_t>(at), static_cast<std::int32_t>(record.End), record.Next, furthest});
        }
        ++at;
    }
    return true;
}

std::size_t TAlbumSalvage::CandidateAt(std::int32_t begin) const {
    const auto at = std::lower_bound(Candidates.begin(), Candidates.end(), begin,
                                     [](const TCandidate& c, std::int32_t b) { return c.Begin < b; });
    return at != Candidates.end() && at->Begin == begin ? static_cast<std::size_t>(at - Candidates.begin())
                                                        : Candidates.size();
}

// A chain in page order or reversed is sorted by now, or reversed.
void TAlbumSalvage::SortTaken() {
    if (std::is_sorted(Taken.rbegin(), Taken.rend(), BeginsBefore))
        std::reverse(Taken.begin(), Taken.end());
    else if (!std::is_sorted(Taken.begin(), Taken.end(), BeginsBefore))
        std::sort(Taken.begin(), Taken.end(), BeginsBefore);
}

// The record linked to record s: mostly the one beside it in the file.
std::size_t TAlbumSalvage::SpanAfter(std::size_t s, std::int32_t next) const {
    if (s + 1 < Taken.size() && Taken[s + 1].Begin == next)
        return s + 1;
    if (s > 0 && Taken[s - 1].Begin == next)
        return s - 1;
    return SpanAt(next);
}

std::size_t TAlbumSalvage::SpanAt(std::int32_t begin) const {
    const auto at =
        std::lower_bound(Taken.begin(), Taken.end(), begin, [](const TSpan& s, std::int32_t b) { return s.Begin < b; });
    return at != Taken.end() && at->Begin == begin ? static_cast<std::size_t>(at - Taken.begin()) : Taken.size();
}

// Candidates lie between the records of the chain; they may overlap one another.
bool TAlbumSalvage::OverlapsTaken(std::size_t i) const {
    const TCandidate& c = Candidates[i];
    for (std::size_t j = i + 1; j < Candidates.size() && Candidates[j].Begin < c.End; ++j)
        if (States[j] == Candidacy::Taken)
            return true;
    for (std::size_t j = i; j > 0 && Candidates[j].MaxEndBefore > c.Begin; --j)
        if (States[j - 1] == Candidacy::Taken && Candidates[j - 1].End > c.Begin)
            return true;
    return false;
}

// Taken records never overlap, and no two name the same record.
bool TAlbumSalvage::TryTake(std::size_t i) {
    if (i >= Candidates.size() || States[i] != Candidacy::Open || OverlapsTaken(i))
        return false;
    const TCandidate& c = Candidates[i];
    if (c.Next != 0 && !Named.Insert(c.Next))
        return false;
    States[i] = Candidacy::Taken;
    Work.push_back(static_cast<std::uint32_t>(i));
    return true;
}

// The rules against old versions, on the premise that the store adds
// records only at the end of the file and that a page's newer record names
// the same next record as the one it replaces: of the records that name one
// record, the highest is the current one. A candidate is taken as the last
// page (TakeLastPage), or as the predecessor of a record taken
// (TakePredecessor); each one taken may confirm its own predecessor.
void TAlbumSalvage::Confirm() {
    if (Candidates.empty())
        return;
    States.assign(Candidates.size(), Candidacy::Open);
    IndexNamers();
    FindUnreadable();
    TakeLastPage();
    for (const TSpan& span : Taken)
        TakePredecessor(span.Begin);
    while (!Work.empty()) {
        const std::int32_t begin = Candidates[Work.back()].Begin;
        Work.pop_back();
        TakePredecessor(begin);
    }
}

// Every record read whole by what it names; those the chain's records name
// are named already.
void TAlbumSalvage::IndexNamers() {
    Namers.reserve(Taken.size() + Candidates.size());
    for (const TSpan& span : Taken) {
        const std::int32_t next = WordAt(span.Begin);
        Namers.push_back({next, span.Begin});
        if (RecordMayBegin(next, DataOffset, Size))
            Named.Insert(next);
    }
    for (const TCandidate& c : Candidates)
        Namers.push_back({c.Next, c.Begin});
    std::sort(Namers.begin(), Namers.end(), NamesBefore);
}

// Where a newer record may have been lost: any byte that no record read
// whole covers, and the end of a file that the chain or the header names
// past, or that the search did not reach.
void TAlbumSalvage::FindUnreadable() {
    std::int64_t covered = DataOffset;
    const auto cover = [&](std::int64_t begin, std::int64_t end) {
        if (begin > covered)
            LastUnreadable = begin - 1;
        covered = std::max(covered, end);
    };
    auto c = Candidates.begin();
    for (const TSpan& span : Taken) {
        for (; c != Candidates.end() && c->Begin < span.Begin; ++c)
            cover(c->Begin, c->End);
        cover(span.Begin, span.End);
    }
    for (; c != Candidates.end(); ++c)
        cover(c->Begin, c->End);
    cover(Size, Size);
    const bool indexed = Report.IndexOffset >= 0;
    if (SearchFilled || NamesPastEnd ||
        (indexed && (Header.FirstPageOffset >= FileSize || Header.LastPageOffset >= FileSize)))
        LastUnreadable = FileSize;
}

const TNamer* TAlbumSalvage::HighestNaming(std::int32_t next) const {
    const auto after = std::upper_bound(Namers.begin(), Namers.end(),
                                        TNamer{next, std::numeric_limits<std::int32_t>::max()}, NamesBefore);
    return after != Namers.begin() && (after - 1)->Next == next ? &*(after - 1) : nullptr;
}

// The header names the last page as a record names the next one: the
// candidate there is taken when no record at a higher offset ends a chain
// too. Where no record there reads, the last page is the highest record
// that ends a chain, when no byte after it is unreadable.
void TAlbumSalvage::TakeLastPage() {
    const bool indexed = Report.IndexOffset >= 0;
    if (indexed && SpanAt(Header.LastPageOffset) != Taken.size())
        return;
    const std::size_t last = indexed ? CandidateAt(Header.LastPageOffset) : Candidates.size();
    if (last == Candidates.size())
        return TakeHighestNaming(0, 0);
    if (Candidates[last].Next == 0 && HighestNaming(0)->Begin == Candidates[last].Begin)
        TryTake(last);
}

// The record before one taken is the highest of those that name it, when
// no byte after the later of the two is unreadable. Below the record it
// names, it is the one whose word the store set when that record was
// written, and a newer one lies above that record; above it, a newer one
// lies above itself.
void TAlbumSalvage::TakePredecessor(std::int32_t begin) {
    const bool first = Report.IndexOffset >= 0 && begin == Header.FirstPageOffset;
    if (!first && !NamedByTaken(begin))
        TakeHighestNaming(begin, begin);
}

void TAlbumSalvage::TakeHighestNaming(std::int32_t next, std::int64_t namedAt) {
    const TNamer* highest = HighestNaming(next);
    if (highest && LastUnreadable < std::max<std::int64_t>(highest->Begin, namedAt))
        TryTake(CandidateAt(highest->Begin));
}

bool TAlbumSalvage::NamedByTaken(std::int32_t begin) const {
    std::int32_t named = 0;
    return Named.Following(begin - 1, named) && named == begin;
}

void TAlbumSalvage::TakeCandidates() {
    for (std::size_t i = 0; i < Candidates.size(); ++i)
        if (States[i] == Candidacy::Taken) {
            Taken.push_back({Candidates[i].Begin, Candidates[i].End});
            ++Report.PagesFromSearch;
        } else {
            Unconfirmed.push_back(Candidates[i].Begin);
        }
    SortTaken();
    std::vector<TCandidate>().swap(Candidates);
    std::vector<Candidacy>().swap(States);
    std::vector<TNamer>().swap(Namers);
    Named.Clear();
}

// The album's order: the run that the header's chain gives, then each other
// run of linked records in the order of its links, the runs in the order of
// where their first record lies, and any records linked in a ring last.
template <typename Visit> bool TAlbumSalvage::VisitPages(Visit visit) {
    std::int32_t next = 0;
    if (!Version2)
        return std::all_of(Version1Pages.begin(), Version1Pages.end(),
                           [&](std::int32_t begin) { return visit(Taken[SpanAt(begin)], next); });
    std::vector<bool> visited(Taken.size());
    const auto run = [&](std::size_t s) {
        for (; s < Taken.size() && !visited[s]; s = SpanAfter(s, next)) {
            visited[s] = true;
            if (!visit(Taken[s], next))
                return false;
        }
        return true;
    };
    if (!run(SpanAt(Header.FirstPageOffset)))
        return false;
    // No record of the chain's run names one that it did not reach.
    std::vector<bool> named(Taken.size());
    for (std::size_t i = 0; i < Taken.size(); ++i) {
        const std::size_t n = visited[i] ? Taken.size() : SpanAt(WordAt(Taken[i].Begin));
        if (n != Taken.size())
            named[n] = true;
    }
    for (std::size_t i = 0; i < Taken.size(); ++i)
        if (!named[i] && !run(i))
            return false;
    for (std::size_t i = 0; i < Taken.size(); ++i)
        if (!run(i))
            return false;
    return true;
}

// The bytes after the index header that no page taken covers.
void TAlbumSalvage::NoteSkipped() {
    std::int64_t from = Report.IndexOffset >= 0 ? DataOffset : SectionEnd;
    const auto skip = [&](std::int64_t to) {
        if (to <= from)
            return;
        if (Report.Skipped.size() < SalvageReport::MaxSkippedShown)
            Report.Skipped.push_back({from, to, WhySkipped(from, to)});
        else
            ++Report.MoreSkipped;
    };
    for (const TSpan& span : Taken) {
        skip(span.Begin);
        from = std::max<std::int64_t>(from, span.End);
    }
    skip(Size);
    if (FileSize > Size)
        Report.Skipped.push_back({Size, FileSize, "beyond the offsets that an album can name"});
}

std::string TAlbumSalvage::WhySkipped(std::int64_t from, std::int64_t to) {
    for (std::int64_t at = from; at < to;) {
        std::size_t available = 0;
        const std::uint8_t* bytes = Reader.Window(at, TAlbumFileReader::LargestBlock, available);
        const auto count =
            static_cast<std::size_t>(std::min<std::int64_t>(to - at, static_cast<std::int64_t>(available)));
        if (!bytes || count == 0)
            return "the file cannot be read there";
        if (!std::all_of(bytes, bytes + count, [](std::uint8_t b) { return b == 0; }))
            return !Version2                    ? "no entry of the offset table names it"
                   : HoldsUnconfirmed(from, to) ? "ambiguous: page records that no page taken confirms, older versions "
                                                  "among them or runs that nothing taken reaches"
                                                : "no page record that its links confirm";
        at += static_cast<std::int64_t>(count);
    }
    return "all zeros";
}

bool TAlbumSalvage::HoldsUnconfirmed(std::int64_t from, std::int64_t to) const {
    const auto at = std::lower_bound(Unconfirmed.begin(), Unconfirmed.end(), from);
    return at != Unconfirmed.end() && *at < to;
}

void TAlbumSalvage::CountMissing() {
    if (Report.IndexOffset < 0)
        return;
    Report.PagesMissing = std::max<std::int64_t>(0, std::int64_t{Header.PageCount} - Report.PagesTaken());
}

// A record in the written form is copied as it lies; any other is read
// into its fields and written in it. Its next-page offset is its end.
bool TAlbumSalvage::WriteRecord(TAlbumFileWriter& out, const TSpan& span, std::vector<std::uint8_t>& scratch,
                                std::int32_t& next) {
    const auto size = static_cast<std::size_t>(span.End - span.Begin);
    std::size_t available = 0;
    const std::uint8_t* bytes = Reader.Window(span.Begin, size, available);
    if (!bytes || available < size)
        return false;
    const std::int64_t fileLeft = FileSize - span.Begin;
    TAlbumCursor probed(bytes, size, fileLeft);
    TWrittenFormCheck probe{Version2};
    DecodePageRecord(probed, probe, Version2);
    next = probe.Next;
    scratch.clear();
    if (Version2 && probe.Written) {
        scratch.assign(bytes, bytes + size);
    } else {
        TPageRecord page;
        page.MaskValue = StyleBitsOf(Album.DefaultPageStyle);
        TAlbumCursor cursor(bytes, size, fileLeft);
        TRecordValue into{page};
        if (!DecodePageRecord(cursor, into, Version2))
            return false;
        page.MaskValue = WrittenMaskValue(page);
        TByteOut writer{scratch};
        EncodePageRecord(page, writer);
    }
    const std::int64_t end = out.Position() + static_cast<std::int64_t>(scratch.size());
    if (end > std::numeric_limits<std::int32_t>::max())
        return false;
    PutNextPageOffset(scratch.data(), static_cast<std::int32_t>(end));
    return out.Put(scratch.data(), scratch.size());
}

// The new album in the current version: the album section, the index
// header, then the pages one after another, as a save writes them.
bool TAlbumSalvage::WriteOut(TAlbumFileWriter& out) {
    std::uint8_t signature[SignatureLength];
    EncodeSignature(Version2Signature, signature);
    TWriterOut section{out};
    if (!out.Put(signature, sizeof signature) || !EncodeAlbumSection(Album, section))
        return false;
    const std::int64_t indexOffset = out.Position();
    // An album of no pages keeps its header's words, as its save does.
    const bool empty = Report.IndexOffset >= 0 && Header.PageCount == 0;
    TIndexHeader header;
    if (empty) {
        header.PageCount = Header.PageCount;
        header.FirstPageOffset = Header.FirstPageOffset;
        header.LastPageOffset = Header.LastPageOffset;
    }
    std::uint8_t words[IndexHeaderSize(true)];
    EncodeIndexHeader(header, true, words);
    if (!out.Put(words, sizeof words))
        return false;
    std::vector<std::uint8_t> scratch;
    std::int64_t last = 0;
    const bool written = VisitPages([&](const TSpan& span, std::int32_t& next) {
        last = out.Position();
        if (header.PageCount == 0)
            header.FirstPageOffset = static_cast<std::int32_t>(last);
        ++header.PageCount;
        return WriteRecord(out, span, scratch, next);
    });
    if (!written)
        return false;
    if (empty)
        return true;
    header.LastPageOffset = static_cast<std::int32_t>(last);
    EncodeIndexHeader(header, true, words);
    return (header.PageCount == 0 || out.PutInt32At(last, 0)) && out.Seek(indexOffset) && out.Put(words, sizeof words);
}

// Whatever lies at OUT is left alone.
std::string WhatLiesAt(const AnsiString& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(std::filesystem::path(std::string(path)), error);
    if (error || !std::filesystem::exists(status))
        return "";
    if (std::filesystem::is_symlink(status))
        return "a link";
    return std::filesystem::is_directory(status) ? "a folder" : "a file";
}

// Written beside OUT as a save writes its new file (what a killed salvage
// left there removed first), flushed, then given OUT's name by a second
// name, which fails when anything lies there; the new file's own name goes
// with it, and the file too on any failure.
void TAlbumSalvage::MakeOut() {
    const std::string there = WhatLiesAt(Out);
    if (!there.empty()) {
        Report.Failure = std::string(Out) + " exists (" + there + "); it is left as it is";
        return;
    }
    if (!WriteBeside(Out + NewFileSuffix))
        return;
    FlushFolderOf(Out);
    Report.Made = true;
}

bool TAlbumSalvage::WriteBeside(const AnsiString& name) {
    std::FILE* stream = nullptr;
    TNewFile fresh(stream, name);
    if (!fresh.Make()) {
        Report.Failure = std::string(name) + " cannot be made: a folder, a link or a read-only file lies there, or "
                                             "the folder refuses it";
        return false;
    }
    TAlbumFileWriter out;
    out.AttachBuffered(stream);
    if (!WriteOut(out) || !fresh.Finish(out)) {
        Report.Failure = std::string(name) + " cannot be written whole";
        return false;
    }
    if (!LinkFile(name, Out)) {
        const std::string now = WhatLiesAt(Out);
        Report.Failure =
            std::string(Out) + (now.empty() ? " cannot be made" : " exists (" + now + "); it is left as it is");
        return false;
    }
    return true;
}

// The chain or the table as far as it holds, then, where it did not give
// every page, the search.
void TAlbumSalvage::TakePages() {
    const bool indexed = Report.IndexOffset >= 0;
    // A header of no pages is an empty album, as the store reads it,
    // whatever its offsets name.
    if (indexed && Header.PageCount <= 0) {
        Report.StoreReadsHeld = true;
        return;
    }
    if (indexed && Version2)
        WalkChain();
    else if (indexed)
        WalkTable();
    // After a whole chain, what lies between its records is no page.
    if (Version2 && !ChainWhole)
        Search();
}

SalvageReport TAlbumSalvage::Run() {
    if (FileSize < 0) {
        Report.Failure = "the file cannot be read";
        return Report;
    }
    if (ReadSignature())
        SectionWhole = ReadSection(Version2, Album, Report.ElementsRead, SectionEnd);
    else
        ChooseVersion();
    Report.FormatVersion = Version2 ? 2 : 1;
    TSectionNames names;
    WalkAlbumSection(names);
    for (const std::string& name : names.Names)
        if (std::find(Report.ElementsRead.begin(), Report.ElementsRead.end(), name) == Report.ElementsRead.end())
            Report.ElementsDefaulted.push_back(name);
    if (SectionWhole ? !ReadIndexHeader(SectionEnd) : (FindIndexHeader(), Report.IndexOffset < 0))
        DataOffset = static_cast<std::int32_t>(SectionEnd);
    if (Report.IndexOffset >= 0)
        Report.PageCount = Header.PageCount;
    TakePages();
    if (!Report.SignatureRead && !SectionWhole && Report.PagesTaken() == 0) {
        Report.FormatVersion = 0;
        Report.Failure = "it is not an album: neither its signature nor its album section reads, and no page record "
                         "was found";
        return Report;
    }
    NoteSkipped();
    CountMissing();
    MakeOut();
    return Report;
}

} // namespace

bool SalvageReport::Whole() const {
    return SignatureRead && ElementsDefaulted.empty() && IndexOffset >= 0 && !IndexFoundBySearch && StoreReadsHeld &&
           PagesMissing == 0;
}

SalvageReport SalvageAlbum(std::FILE* damaged, const AnsiString& out) { return TAlbumSalvage(damaged, out).Run(); }
