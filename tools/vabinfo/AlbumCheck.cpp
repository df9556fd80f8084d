#include "AlbumCheck.h"

#include <algorithm>
#include <optional>

#include "AlbumCursor.h"
#include "AlbumFileReader.h"
#include "AlbumFormat.h"
#include "AlbumOffsetSet.h"
#include "AlbumReasons.h"
#include "AlbumRecords.h"
#include "ElementSource.h"
#include "Files.h"
#include "SectionNames.h"

using namespace AlbumFormat;

namespace {

struct Record {
    std::int32_t Page = 0;
    std::int32_t Begin = 0;
    std::int64_t End = 0;
};

std::string N(std::int64_t number) { return std::to_string(number); }

std::string Bytes(std::int64_t count) { return N(count) + (count == 1 ? " byte" : " bytes"); }

class AlbumChecker {
public:
    explicit AlbumChecker(std::FILE* file) : FileSize(FileSizeOf(file)) { Reader.Attach(file, std::ftell(file)); }
    CheckReport Run();

private:
    // The file is read where it lies, in the album store's blocks.
    TAlbumFileReader Reader;
    const std::int64_t FileSize;
    CheckReport Report;
    std::int64_t Pos = 0;
    std::int32_t IndexOffset = 0;
    std::int32_t DataOffset = 0;
    std::vector<Record> Records;
    std::optional<Record> LastPage;
    // The chain's records met so far: which tell a chain that loops, and how
    // far a record may reach.
    TOffsetSet Seen;

    std::int64_t Size() const { return FileSize; }
    bool Version2() const { return Report.FileVersion > Version1; }
    void Damage(std::int64_t at, const std::string& text) { Report.Damage.push_back({at, text}); }
    // Damage found where a walk through source stopped, at the element what.
    void Broken(const TElementSource& source, const std::string& what);
    bool CheckAlbumSection();
    bool ReadIndexHeader(TIndexHeader& header);
    bool CheckRecord(std::int32_t page, std::int32_t offset, std::int32_t& next);
    bool CheckRecordQuickly(std::int32_t page, std::int32_t offset, std::int32_t& next);
    bool PageOffsetFits(std::int32_t page, std::int32_t offset, std::int64_t word);
    void WalkChain(const TIndexHeader& header);
    void CheckChainLength(std::int32_t length, std::int32_t lastOffset);
    std::int32_t PageAt(std::int32_t offset) const;
    void WalkTable(const TIndexHeader& header);
    void CheckOverlaps();
    void NoteUnusedBytes();
    void NoteLastPagePlacement();
};

CheckReport AlbumChecker::Run() {
    Reader.Seek(0);
    const std::uint8_t* signature = Reader.Take(AlbumFormat::SignatureLength);
    Report.FileVersion = DecodeSignature(signature, signature ? AlbumFormat::SignatureLength : 0, Version2Signature,
                                         AlbumFormat::Version2);
    if (Report.FileVersion == 0) {
        Damage(0, AlbumReasons::NotAnAlbum());
        return Report;
    }
    Pos = AlbumFormat::SignatureLength;
    if (!CheckAlbumSection())
        return Report;
    IndexOffset = static_cast<std::int32_t>(Pos);
    TIndexHeader header;
    if (!ReadIndexHeader(header))
        return Report;
    Report.PageCount = header.PageCount;
    DataOffset = DataOffsetOf(IndexOffset, Version2());
    if (Report.PageCount < 0)
        Damage(IndexOffset, "the page count " + N(Report.PageCount) + " is negative");
    if (Version2())
        WalkChain(header);
    else
        WalkTable(header);
    // Records at one offset keep the order they were found in.
    std::stable_sort(Records.begin(), Records.end(),
                     [](const Record& a, const Record& b) { return a.Begin < b.Begin; });
    CheckOverlaps();
    NoteUnusedBytes();
    NoteLastPagePlacement();
    return Report;
}

// Keeps nothing of the album section but the name of the element where
// it breaks.
struct SectionCheck {
    // The elements before it, for a number that could not be read.
    std::size_t Whole = 0;
    // The text, list count or list string that broke.
    const char* Broken = nullptr;
    const char* Suffix = "";
    std::int64_t Index = -1;

    bool Element(bool read, const char* name, const char* suffix) {
        if (!read) {
            Broken = name;
            Suffix = suffix;
            return false;
        }
        ++Whole;
        return true;
    }
    template <typename Field> bool Text(const char* name, Field, const TTextBytes& text) {
        return Element(text.Read(), name, "");
    }
    template <typename Field, typename Value> void Put(const char*, Field, Value) { ++Whole; }
    template <typename Count, typename List> bool ListCount(const char* name, Count, List, const TListCount& found) {
        return Element(found.Believed(), name, "Count");
    }
    template <typename List> bool ListText(const char* name, List, std::int32_t i, const TTextBytes& text) {
        if (!text.Read()) {
            Broken = name;
            Index = i;
        }
        return text.Read();
    }
    std::string Name() const {
        if (!Broken)
            return SectionNames()[Whole];
        return Broken + std::string(Suffix) + (Index < 0 ? "" : "[" + N(Index) + "]");
    }
};

void AlbumChecker::Broken(const TElementSource& source, const std::string& what) {
    Damage(source.FaultAt(), source.Reason(what));
    Pos = source.Position();
}

bool AlbumChecker::CheckAlbumSection() {
    TElementSource in(Reader, Size(), Pos);
    SectionCheck section;
    if (DecodeAlbumSection(in, section, Version2())) {
        Pos = in.Position();
        return true;
    }
    Broken(in, section.Name());
    return false;
}

// Reads the index header's words, a version 1 table whole, as far as the
// file holds them.
bool AlbumChecker::ReadIndexHeader(TIndexHeader& header) {
    const auto size = static_cast<std::size_t>(IndexHeaderSize(Version2()));
    std::size_t available = 0;
    const std::uint8_t* bytes = Reader.Window(Pos, size, available);
    const int words = DecodeIndexHeader(bytes, available, Version2(), header);
    Pos += IndexWordOffset(words);
    if (words == IndexHeaderWords(Version2()))
        return true;
    std::string name = IndexWordName(words, Version2());
    if (!Version2() && words >= FirstTableIndex)
        name += " " + N(words - FirstTableIndex);
    Damage(Pos, Size() - Pos < Int32Size ? AlbumReasons::FileEndsInside(name)
                                         : AlbumReasons::CannotBeRead("inside " + name));
    Pos = Size();
    return false;
}

// Keeps nothing of a page record but its next-page offset and the name of
// the element where it breaks; HeaderWhole tells whether the next-page
// offset could be taken (a version 1 record has none).
struct RecordCheck {
    std::int32_t Page;
    bool HeaderWhole;
    std::int32_t Next = 0;
    // The element that broke: the header word not read, or a slot's.
    const char* Field = "next-page offset";
    int Slot = -1;
    std::int64_t Index = -1;

    bool NextPageOffset(std::int32_t offset) {
        Next = offset;
        Field = "mask value";
        return true;
    }
    bool MaskValue(std::int32_t, std::int32_t) {
        HeaderWhole = true;
        return true;
    }
    bool InSlot(bool read, int s, const char* field, std::int64_t i) {
        if (!read) {
            Field = field;
            Slot = s;
            Index = i;
        }
        return read;
    }
    bool SlotText(int s, int k, const TTextBytes& text) { return InSlot(text.Read(), s, "SlotText", k); }
    bool ListCount(int s, const TListCount& found) { return InSlot(found.Believed(), s, "SlotListCount", -1); }
    bool ListText(int s, std::int32_t i, const TTextBytes& text) { return InSlot(text.Read(), s, "SlotList", i); }

    std::string Name() const {
        const std::string slot = Slot < 0 ? "" : "slot " + N(Slot) + " ";
        return "page " + N(Page) + " " + slot + Field + (Index < 0 ? "" : "[" + N(Index) + "]");
    }
};

// Walks one page record and keeps its extent; false when it has no whole
// header to take the next-page offset from. A record is walked element by
// element, to tell what is wrong and where, only when the quick walk finds
// fault with it or it is longer than the buffer's window.
bool AlbumChecker::CheckRecord(std::int32_t page, std::int32_t offset, std::int32_t& next) {
    if (CheckRecordQuickly(page, offset, next))
        return true;
    TElementSource in(Reader, Size(), offset);
    RecordCheck check{page, !Version2()};
    if (DecodePageRecord(in, check, Version2()))
        Pos = in.Position();
    else
        Broken(in, check.Name());
    next = check.Next;
    Records.push_back({page, offset, Pos});
    return check.HeaderWhole;
}

// A record far from what the reader holds is read with one call of a likely
// record's size, or as far as the next record met after it or the end of the
// file when it runs past that.
bool AlbumChecker::CheckRecordQuickly(std::int32_t page, std::int32_t offset, std::int32_t& next) {
    std::int32_t following = 0;
    const std::int64_t end = Seen.Following(offset, following) ? following : Size();
    const std::size_t likely = Reader.LikelyRecordSize(Size() - DataOffset, Report.PageCount);
    return Reader.LookAtRecord(offset, static_cast<std::size_t>(end - offset), likely,
                               [&](const std::uint8_t* bytes, std::size_t available) {
                                   next = 0;
                                   if (!bytes)
                                       return std::size_t{0};
                                   // The record reads whole, in the written form or not.
                                   TAlbumCursor cursor(bytes, available, Size() - offset);
                                   TWrittenFormCheck check{Version2()};
                                   if (!DecodePageRecord(cursor, check, Version2()))
                                       return std::size_t{0};
                                   next = check.Next;
                                   Pos = offset + static_cast<std::int64_t>(cursor.Position());
                                   Records.push_back({page, offset, Pos});
                                   return cursor.Position();
                               });
}

// A record lies after the index header, its first word inside the file.
bool AlbumChecker::PageOffsetFits(std::int32_t page, std::int32_t offset, std::int64_t word) {
    if (RecordMayBegin(offset, DataOffset, Size()))
        return true;
    std::string where = "outside the file of " + Bytes(Size());
    if (offset >= 0 && offset < DataOffset)
        where = "before the end of the index header at " + N(DataOffset);
    else if (offset >= 0 && offset < Size())
        where = "too near the end of the file of " + Bytes(Size()) + " for a record's first word";
    Damage(word, AlbumReasons::PageOffsetLies(page, offset, where));
    return false;
}

// Follows the chain to its end, past the page count too, to tell how long it is.
void AlbumChecker::WalkChain(const TIndexHeader& header) {
    const std::int32_t count = Report.PageCount;
    if (count <= 0)
        return;
    std::int64_t word = IndexOffset + FirstPageWord;
    if (header.FirstPageOffset == 0) {
        Damage(word, "FirstPageOffset is 0, but the page count is " + N(count) + ": the page chain ends early");
        return;
    }
    std::int32_t offset = header.FirstPageOffset;
    for (std::int32_t page = 1;; ++page) {
        if (!PageOffsetFits(page, offset, word))
            return;
        if (!Seen.Insert(offset)) {
            Damage(word, "page " + N(page) + "'s offset " + N(offset) + " leads back to page " + N(PageAt(offset)) +
                             ": the page chain loops");
            return;
        }
        std::int32_t next = 0;
        if (!CheckRecord(page, offset, next))
            return;
        if (page == count) {
            LastPage = Records.back();
            if (header.LastPageOffset != offset)
                Damage(IndexOffset + LastPageWord, "LastPageOffset is " + N(header.LastPageOffset) +
                                                       ", but the last page, page " + N(count) + ", lies at " +
                                                       N(offset));
        }
        if (next == 0) {
            CheckChainLength(page, offset);
            return;
        }
        word = offset;
        offset = next;
    }
}

// The chain's records are kept in page order.
std::int32_t AlbumChecker::PageAt(std::int32_t offset) const {
    const auto record =
        std::find_if(Records.begin(), Records.end(), [offset](const Record& r) { return r.Begin == offset; });
    return record != Records.end() ? record->Page : 0;
}

void AlbumChecker::CheckChainLength(std::int32_t length, std::int32_t lastOffset) {
    const std::int32_t count = Report.PageCount;
    if (length < count)
        Damage(lastOffset, "page " + N(length) + "'s next-page offset is 0, but the page count is " + N(count) +
                               ": the page chain ends early");
    else if (length > count)
        Damage(IndexOffset, "the page count is " + N(count) + ", but the page chain holds " + N(length) + " pages");
}

void AlbumChecker::WalkTable(const TIndexHeader& header) {
    const std::int32_t count = Report.PageCount;
    if (count > Version1TableEntries)
        Damage(IndexOffset, "the page count " + N(count) + " is above the " + N(Version1TableEntries) +
                                " entries of the offset table: pages " + N(Version1TableEntries + 1) + " to " +
                                N(count) + " cannot be found");
    const std::int32_t known = std::min(count, Version1TableEntries);
    for (std::int32_t j = 0; j < known; ++j) {
        const std::int32_t offset = header.Table[j];
        std::int32_t ignored = 0;
        if (PageOffsetFits(j + 1, offset, IndexOffset + IndexWordOffset(FirstTableIndex + j)))
            CheckRecord(j + 1, offset, ignored);
    }
}

// Records that begin at one offset are one record, which a version 1 table
// may name for several pages.
void AlbumChecker::CheckOverlaps() {
    const Record* furthest = nullptr;
    const Record* previous = nullptr;
    for (const Record& record : Records) {
        const bool again = previous && record.Begin == previous->Begin;
        previous = &record;
        if (furthest && record.Begin < furthest->End && !again)
            Damage(record.Begin, "the records of page " + N(furthest->Page) + " (bytes " + N(furthest->Begin) + " to " +
                                     N(furthest->End - 1) + ") and page " + N(record.Page) + " overlap");
        if (!furthest || record.End > furthest->End)
            furthest = &record;
    }
}

// The note lies at the first byte of no page.
void AlbumChecker::NoteUnusedBytes() {
    std::int64_t covered = DataOffset;
    std::int64_t between = 0;
    std::optional<std::int64_t> first;
    for (const Record& record : Records) {
        if (record.Begin > covered && !first)
            first = covered;
        between += std::max<std::int64_t>(0, record.Begin - covered);
        covered = std::max(covered, record.End);
    }
    const std::int64_t after = Size() - covered;
    std::string text;
    if (between > 0)
        text = Bytes(between) + " before or between the records";
    if (after > 0)
        text += (text.empty() ? "" : " and ") + Bytes(after) +
                (Records.empty() ? " after the index header" : " after the last record");
    if (!text.empty())
        Report.Notes.push_back(
            {first.value_or(covered), text + (between + after == 1 ? " belongs" : " belong") + " to no page"});
}

// Rewriting the last page in place lets its record grow over whatever follows it.
void AlbumChecker::NoteLastPagePlacement() {
    if (!LastPage || Records.back().Begin == LastPage->Begin)
        return;
    const std::string last = "page " + N(LastPage->Page);
    Report.Notes.push_back({LastPage->Begin, last + ", the last page, is not the last record in the file: page " +
                                                 N(Records.back().Page) + " lies after it, and rewriting " + last +
                                                 " in place may overwrite it"});
}

// The walk meets damage in the chain's order, which is not the file's.
void SortByOffset(std::vector<CheckFinding>& findings) {
    std::stable_sort(findings.begin(), findings.end(),
                     [](const CheckFinding& a, const CheckFinding& b) { return a.Offset < b.Offset; });
}

} // namespace

CheckReport CheckAlbum(std::FILE* file) {
    CheckReport report = AlbumChecker(file).Run();
    SortByOffset(report.Damage);
    SortByOffset(report.Notes);
    return report;
}
