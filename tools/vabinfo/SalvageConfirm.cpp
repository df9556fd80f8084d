// The salvage's confirmation of the records the search found, by the rules
// against old versions, and what it tells of the bytes it left.
#include <algorithm>

#include "AlbumReasons.h"
#include "SalvageState.h"

using namespace AlbumFormat;

namespace Salvage {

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
            return AlbumReasons::CannotBeRead("there");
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

} // namespace Salvage
