#include "AlbumCheck.h"

#include <algorithm>
#include <optional>

#include "AlbumCursor.h"
#include "AlbumFileReader.h"
#include "AlbumFormat.h"
#include "AlbumOffsetSet.h"
#include "AlbumRecords.h"
#include "Files.h"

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
    // An element's name is what makes it found; it is put into words
    // (what()) only where the element is damaged.
    template <typename Name> bool Fits(std::int64_t count, const Name& what, std::int64_t at);
    // The word at Pos, or null once its damage is reported.
    template <typename Name> const std::uint8_t* Word(const Name& what);
    template <typename Name> bool ReadInt32(const Name& what, std::int32_t& value);
    template <typename Name> bool SkipByte(const Name& what);
    template <typename Name> bool SkipText(const Name& what);
    // A list count, damaged where the store refuses it: above what a list
    // may hold, or more entries (each at least a length word) than the rest
    // of the file.
    template <typename Name> bool ReadListCount(const Name& what, std::int32_t& count);
    bool ListTooLong(const std::string& what, std::int32_t count, const char* beyond);
    // Damage found while walking; each answers false.
    bool CutOff(std::int64_t at, const std::string& what);
    bool Unreadable(const std::string& what);
    bool BadLength(std::int64_t at, const std::string& what, std::int32_t length);
    struct SectionCheck;
    struct RecordCheck;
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
        Damage(0,
               "the signature is neither \"" + std::string(Version2Signature) + "\" nor \"" + Version1Signature + "\"");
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

// A name given as it is.
auto Named(const char* name) {
    return [name] { return std::string(name); };
}

// An element that does not fit in what is left of the file is cut off.
template <typename Name> bool AlbumChecker::Fits(std::int64_t count, const Name& what, std::int64_t at) {
    return Size() - Pos >= count || CutOff(at, what());
}

bool AlbumChecker::BadLength(std::int64_t at, const std::string& what, std::int32_t length) {
    Damage(at, what + " has length " + N(length) + ", outside 0 to " + N(MaxTextLength));
    return false;
}

bool AlbumChecker::Unreadable(const std::string& what) {
    Damage(Pos, "the file cannot be read inside " + what);
    Pos = Size();
    return false;
}

bool AlbumChecker::CutOff(std::int64_t at, const std::string& what) {
    Damage(at, "the file ends inside " + what);
    Pos = Size();
    return false;
}

template <typename Name> const std::uint8_t* AlbumChecker::Word(const Name& what) {
    if (!Fits(Int32Size, what, Pos))
        return nullptr;
    Reader.Seek(Pos);
    const std::uint8_t* word = Reader.Take(Int32Size);
    if (!word)
        Unreadable(what());
    return word;
}

template <typename Name> bool AlbumChecker::ReadInt32(const Name& what, std::int32_t& value) {
    const std::uint8_t* word = Word(what);
    if (!word)
        return false;
    value = GetInt32(word);
    Pos += Int32Size;
    return true;
}

template <typename Name> bool AlbumChecker::SkipByte(const Name& what) {
    if (!Fits(1, what, Pos))
        return false;
    ++Pos;
    return true;
}

template <typename Name> bool AlbumChecker::SkipText(const Name& what) {
    std::size_t available = 0;
    const TCountedString found = Reader.CountedString(Pos, available);
    switch (found.What) {
    case TCountedString::Found::Whole:
        Pos += static_cast<std::int64_t>(found.Size);
        return true;
    case TCountedString::Found::BadLength:
        Pos += Int32Size;
        return BadLength(Pos - Int32Size, what(), found.Length);
    case TCountedString::Found::CutOff:
        break;
    }
    return Size() - Pos < static_cast<std::int64_t>(found.Size) ? CutOff(Pos, what()) : Unreadable(what());
}

template <typename Name> bool AlbumChecker::ReadListCount(const Name& what, std::int32_t& count) {
    const std::uint8_t* word = Word(what);
    if (!word)
        return false;
    const TListCount found = DecodeListCount(word, Int32Size, Size() - Pos);
    Pos += Int32Size;
    count = found.Count;
    switch (found.What) {
    case TListCount::Found::AboveListLength:
        return ListTooLong(what(), count, ("above the " + N(MaxListLength) + " strings a list may hold").c_str());
    case TListCount::Found::BeyondFile:
        return ListTooLong(what(), count, "more than the rest of the file can hold");
    default:
        return true;
    }
}

bool AlbumChecker::ListTooLong(const std::string& what, std::int32_t count, const char* beyond) {
    Damage(Pos - Int32Size, what + " is " + N(count) + ", " + beyond);
    return false;
}

// Passes over each element of the album section, as the file's version has it.
struct AlbumChecker::SectionCheck {
    AlbumChecker& Check;

    bool Absent(Presence presence) const { return presence.Version2Only && !Check.Version2(); }
    template <typename Field> bool Text(const char* name, Field) { return Check.SkipText(Named(name)); }
    template <typename Field> bool Byte(const char* name, Field, Presence presence) {
        return Absent(presence) || Check.SkipByte(Named(name));
    }
    template <typename Field> bool Code(const char* name, Field, Presence presence) {
        return Absent(presence) || Check.SkipByte(Named(name));
    }
    template <typename Field> bool Int32(const char* name, Field, Presence presence) {
        std::int32_t ignored = 0;
        return Absent(presence) || Check.ReadInt32(Named(name), ignored);
    }
    template <typename Count, typename List> bool ListCount(const char* name, Count, List, std::int32_t& strings) {
        return Check.ReadListCount([name] { return std::string(name) + "Count"; }, strings);
    }
    template <typename List> bool ListText(const char* name, List, std::int32_t i) {
        return Check.SkipText([name, i] { return std::string(name) + "[" + N(i) + "]"; });
    }
};

bool AlbumChecker::CheckAlbumSection() {
    SectionCheck section{*this};
    return WalkAlbumSection(section);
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
    return Size() - Pos < Int32Size ? CutOff(Pos, name) : Unreadable(name);
}

// Passes over each element of one page record, naming each where it is
// damaged; HeaderWhole tells whether its
// next-page offset could be taken (a version 1 record has none).
struct AlbumChecker::RecordCheck {
    AlbumChecker& Check;
    std::int32_t Page;
    std::int32_t& Next;
    bool HeaderWhole;

    auto Named(const char* field) const {
        return [page = Page, field] { return "page " + N(page) + " " + field; };
    }
    auto SlotNamed(int s, const char* field) const {
        return [page = Page, s, field] { return "page " + N(page) + " slot " + N(s) + " " + field; };
    }
    auto SlotNamed(int s, const char* field, std::int64_t i) const {
        return
            [page = Page, s, field, i] { return "page " + N(page) + " slot " + N(s) + " " + field + "[" + N(i) + "]"; };
    }

    bool NextPageOffset() { return Check.ReadInt32(Named("next-page offset"), Next); }
    bool MaskValue(std::int32_t& slots) {
        std::int32_t value = 0;
        if (!Check.ReadInt32(Named("mask value"), value))
            return false;
        HeaderWhole = true;
        slots = SlotBitsOfMaskValue(value);
        return true;
    }
    bool SlotText(int s, int k) { return Check.SkipText(SlotNamed(s, "SlotText", k)); }
    bool ListCount(int s, std::int32_t& count) { return Check.ReadListCount(SlotNamed(s, "SlotListCount"), count); }
    bool ListText(int s, std::int32_t i) { return Check.SkipText(SlotNamed(s, "SlotList", i)); }
};

// Walks one page record and keeps its extent; false when it has no whole
// header to take the next-page offset from. A record is walked element by
// element, to tell what is wrong and where, only when the quick walk finds
// fault with it or it is longer than the buffer's window.
bool AlbumChecker::CheckRecord(std::int32_t page, std::int32_t offset, std::int32_t& next) {
    if (CheckRecordQuickly(page, offset, next))
        return true;
    Pos = offset;
    next = 0;
    RecordCheck check{*this, page, next, !Version2()};
    WalkPageRecord(check, Version2());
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
    Damage(word, "page " + N(page) + "'s offset " + N(offset) + " lies " + where);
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
