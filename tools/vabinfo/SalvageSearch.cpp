// The salvage's search: every byte that no record taken covers, tried as
// the start of a record in the written form.
#include <algorithm>

#include "SalvageState.h"

using namespace AlbumFormat;

namespace Salvage {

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

namespace {

// Whether the word after the next-page word at bytes may be a mask value of
// the written form: no style's bit above R's.
bool MaskWordMayBe(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(GetInt32(bytes + Int32Size)) <
           2u * static_cast<std::uint32_t>(MaskPower(StyleRExponent));
}

} // namespace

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
        while (at <= last && !PassesPretest(at, bytes + (at - base), static_cast<std::size_t>(end - at))) {
            ++at;
            // Most offsets fail at their mask word already: a tight loop passes them.
            while (at <= last && !MaskWordMayBe(bytes + (at - base)))
                ++at;
        }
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

} // namespace Salvage
