// The salvage's state and its steps, one file for each: reading what is
// there (SalvageRead.cpp: the signature, the album section, the index
// header, the chain or the table), searching the bytes no record taken
// covers (SalvageSearch.cpp), confirming what the search found by the rules
// against old versions (SalvageConfirm.cpp), and writing the new album
// (SalvageWrite.cpp); AlbumSalvage.cpp runs them in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "AlbumFileReader.h"
#include "AlbumFileWriter.h"
#include "AlbumFormat.h"
#include "AlbumOffsetSet.h"
#include "AlbumSalvage.h"
#include "Albumdef.h"
#include "Files.h"

namespace Salvage {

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

struct TSpan {
    std::int32_t Begin;
    std::int32_t End;
};

inline constexpr auto BeginsBefore = [](const TSpan& a, const TSpan& b) { return a.Begin < b.Begin; };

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

// As function objects, so that the sorts inline them.
inline constexpr auto NamesBefore = [](const TNamer& a, const TNamer& b) {
    return a.Next < b.Next || (a.Next == b.Next && a.Begin < b.Begin);
};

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
    AlbumFormat::TIndexHeader Header;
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
    bool HeaderNamesRecords(std::int64_t at, const AlbumFormat::TIndexHeader& header);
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
    bool Reencode(const std::uint8_t* bytes, std::size_t size, std::int64_t fileLeft,
                  std::vector<std::uint8_t>& scratch) const;
    void MakeOut();
    bool WriteBeside(const AnsiString& name);
};

} // namespace Salvage
