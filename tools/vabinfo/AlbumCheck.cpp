#include "AlbumCheck.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "AlbumFormat.h"
#include "Albumdef.h"

using namespace AlbumFormat;

namespace {

constexpr std::int64_t Int32Size = 4;

struct Record {
    std::int32_t Page = 0;
    std::int64_t Begin = 0;
    std::int64_t End = 0;
};

struct IndexHeader {
    std::int32_t FirstPageOffset = 0;
    std::int32_t LastPageOffset = 0;
    std::vector<std::int32_t> Table;
};

std::string N(std::int64_t number) { return std::to_string(number); }

class AlbumChecker {
public:
    explicit AlbumChecker(const std::string& bytes) : Bytes(bytes) {}
    CheckReport Run();

private:
    const std::string& Bytes;
    // The store's own signature and reading of mask values.
    TAlbumDef Store;
    CheckReport Report;
    std::int64_t Pos = 0;
    std::int32_t IndexOffset = 0;
    std::int32_t DataOffset = 0;
    std::vector<Record> Records;
    std::optional<Record> LastPage;

    std::int64_t Size() const { return static_cast<std::int64_t>(Bytes.size()); }
    bool Version2() const { return Report.FileVersion > Version1; }
    void Damage(std::int64_t at, const std::string& text) { Report.Damage.push_back({at, text}); }
    bool Fits(std::int64_t count, const std::string& what, std::int64_t at);
    bool ReadInt32(const std::string& what, std::int32_t& value);
    bool SkipByte(const std::string& what);
    bool SkipText(const std::string& what);
    bool SkipList(const std::string& name);
    bool SkipElement(const SectionElement& element);
    bool CheckAlbumSection();
    bool ReadIndexHeader(IndexHeader& header);
    std::string SlotsOf(std::int32_t maskValue);
    bool CheckSlotBlock(const std::string& slot);
    bool CheckRecord(std::int32_t page, std::int32_t offset, std::int32_t& next);
    bool PageOffsetFits(std::int32_t page, std::int32_t offset, std::int64_t word);
    void WalkChain(const IndexHeader& header);
    void CheckChainLength(std::int32_t length, std::int32_t lastOffset);
    void WalkTable(const IndexHeader& header);
    void CheckOverlaps();
    void NoteUnusedBytes();
    void NoteLastPagePlacement();
};

CheckReport AlbumChecker::Run() {
    Report.FileVersion = SignatureVersion(Bytes);
    if (Report.FileVersion == 0) {
        Damage(0,
               "the signature is neither \"" + std::string(Store.Signature) + "\" nor \"" + Version1Signature + "\"");
        return Report;
    }
    Pos = SignatureLength;
    if (!CheckAlbumSection())
        return Report;
    IndexOffset = static_cast<std::int32_t>(Pos);
    IndexHeader header;
    if (!ReadIndexHeader(header))
        return Report;
    DataOffset = static_cast<std::int32_t>(Pos);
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

// An element that does not fit in what is left of the file is cut off.
bool AlbumChecker::Fits(std::int64_t count, const std::string& what, std::int64_t at) {
    if (Size() - Pos >= count)
        return true;
    Damage(at, "the file ends inside " + what);
    Pos = Size();
    return false;
}

bool AlbumChecker::ReadInt32(const std::string& what, std::int32_t& value) {
    if (!Fits(Int32Size, what, Pos))
        return false;
    value = GetInt32(reinterpret_cast<const std::uint8_t*>(Bytes.data()) + Pos);
    Pos += Int32Size;
    return true;
}

bool AlbumChecker::SkipByte(const std::string& what) {
    if (!Fits(1, what, Pos))
        return false;
    ++Pos;
    return true;
}

bool AlbumChecker::SkipText(const std::string& what) {
    const std::int64_t at = Pos;
    std::int32_t length = 0;
    if (!ReadInt32(what, length))
        return false;
    if (length < 0 || length > MaxTextLength) {
        Damage(at, what + " has length " + N(length) + ", outside 0 to " + N(MaxTextLength));
        return false;
    }
    if (!Fits(length, what, at))
        return false;
    Pos += length;
    return true;
}

// A count, then that many counted strings; a count of 0 or below has none.
bool AlbumChecker::SkipList(const std::string& name) {
    std::int32_t count = 0;
    if (!ReadInt32(name + "Count", count))
        return false;
    for (std::int32_t i = 0; i < count; ++i)
        if (!SkipText(name + "[" + N(i) + "]"))
            return false;
    return true;
}

bool AlbumChecker::SkipElement(const SectionElement& element) {
    std::int32_t ignored = 0;
    switch (element.Kind) {
    case ElementKind::Text:
        return SkipText(element.Name);
    case ElementKind::Byte:
        return SkipByte(element.Name);
    case ElementKind::Int32:
        return ReadInt32(element.Name, ignored);
    case ElementKind::TextList:
        return SkipList(element.Name);
    }
    return false;
}

bool AlbumChecker::CheckAlbumSection() {
    for (const SectionElement& element : AlbumSection)
        if ((Version2() || !element.Version2Only) && !SkipElement(element))
            return false;
    return true;
}

bool AlbumChecker::ReadIndexHeader(IndexHeader& header) {
    if (!ReadInt32("PageCount", Report.PageCount))
        return false;
    if (Version2())
        return ReadInt32("FirstPageOffset", header.FirstPageOffset) &&
               ReadInt32("LastPageOffset", header.LastPageOffset);
    header.Table.resize(Version1TableEntries);
    for (std::int32_t j = 0; j < Version1TableEntries; ++j)
        if (!ReadInt32("offset table entry " + N(j), header.Table[static_cast<std::size_t>(j)]))
            return false;
    return true;
}

// The slots whose blocks follow a mask value, as the store reads them: one
// style bit taken off, the rest through ValueToMask.
std::string AlbumChecker::SlotsOf(std::int32_t maskValue) {
    const std::int32_t r = 1 << StyleRExponent;
    const std::int32_t g = 1 << StyleGExponent;
    if (maskValue >= r)
        maskValue -= r;
    else if (maskValue >= g)
        maskValue -= g;
    return Store.ValueToMask(maskValue);
}

bool AlbumChecker::CheckSlotBlock(const std::string& slot) {
    for (int k = 0; k < SlotTextCount; ++k)
        if (!SkipText(slot + "SlotText[" + N(k) + "]"))
            return false;
    return SkipList(slot + "SlotList");
}

// Walks one page record and keeps its extent; false when it has no whole
// header to take the next-page offset from.
bool AlbumChecker::CheckRecord(std::int32_t page, std::int32_t offset, std::int32_t& next) {
    Pos = offset;
    const std::string name = "page " + N(page);
    std::string slots = Version1SlotMask;
    next = 0;
    bool whole = true;
    if (Version2()) {
        std::int32_t maskValue = 0;
        whole = ReadInt32(name + " next-page offset", next) && ReadInt32(name + " mask value", maskValue);
        slots = SlotsOf(maskValue);
    }
    const bool headerWhole = whole;
    for (int s = 0; s < SlotCount && whole; ++s)
        if (slots[static_cast<std::size_t>(s)] == '1')
            whole = CheckSlotBlock(name + " slot " + N(s) + " ");
    Records.push_back({page, offset, Pos});
    return headerWhole;
}

// A record lies after the index header and begins inside the file.
bool AlbumChecker::PageOffsetFits(std::int32_t page, std::int32_t offset, std::int64_t word) {
    if (offset >= DataOffset && offset < Size())
        return true;
    const std::string where = offset >= 0 && offset < DataOffset
                                  ? "before the end of the index header at " + N(DataOffset)
                                  : "outside the file of " + N(Size()) + " bytes";
    Damage(word, "page " + N(page) + "'s offset " + N(offset) + " lies " + where);
    return false;
}

// Follows the chain to its end, past the page count too, to tell how long it is.
void AlbumChecker::WalkChain(const IndexHeader& header) {
    const std::int32_t count = Report.PageCount;
    if (count <= 0)
        return;
    std::int64_t word = IndexOffset + FirstPageWord;
    if (header.FirstPageOffset == 0) {
        Damage(word, "FirstPageOffset is 0, but the page count is " + N(count) + ": the page chain ends early");
        return;
    }
    std::map<std::int32_t, std::int32_t> pageAt;
    std::int32_t offset = header.FirstPageOffset;
    for (std::int32_t page = 1;; ++page) {
        if (!PageOffsetFits(page, offset, word))
            return;
        const auto seen = pageAt.find(offset);
        if (seen != pageAt.end()) {
            Damage(word, "page " + N(page) + "'s offset " + N(offset) + " leads back to page " + N(seen->second) +
                             ": the page chain loops");
            return;
        }
        pageAt[offset] = page;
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

void AlbumChecker::CheckChainLength(std::int32_t length, std::int32_t lastOffset) {
    const std::int32_t count = Report.PageCount;
    if (length < count)
        Damage(lastOffset, "page " + N(length) + "'s next-page offset is 0, but the page count is " + N(count) +
                               ": the page chain ends early");
    else if (length > count)
        Damage(IndexOffset, "the page count is " + N(count) + ", but the page chain holds " + N(length) + " pages");
}

void AlbumChecker::WalkTable(const IndexHeader& header) {
    const std::int32_t count = Report.PageCount;
    if (count > Version1TableEntries)
        Damage(IndexOffset, "the page count " + N(count) + " is above the " + N(Version1TableEntries) +
                                " entries of the offset table: pages " + N(Version1TableEntries + 1) + " to " +
                                N(count) + " cannot be found");
    const std::int32_t known = std::min(count, Version1TableEntries);
    for (std::int32_t j = 0; j < known; ++j) {
        const std::int32_t offset = header.Table[static_cast<std::size_t>(j)];
        std::int32_t ignored = 0;
        if (PageOffsetFits(j + 1, offset, IndexOffset + Int32Size * (1 + j)))
            CheckRecord(j + 1, offset, ignored);
    }
}

void AlbumChecker::CheckOverlaps() {
    const Record* furthest = nullptr;
    for (const Record& record : Records) {
        if (furthest && record.Begin < furthest->End)
            Damage(record.Begin, "the records of page " + N(furthest->Page) + " (bytes " + N(furthest->Begin) + " to " +
                                     N(furthest->End - 1) + ") and page " + N(record.Page) + " overlap");
        if (!furthest || record.End > furthest->End)
            furthest = &record;
    }
}

void AlbumChecker::NoteUnusedBytes() {
    std::int64_t covered = DataOffset;
    std::int64_t between = 0;
    for (const Record& record : Records) {
        between += std::max<std::int64_t>(0, record.Begin - covered);
        covered = std::max(covered, record.End);
    }
    const std::int64_t after = Size() - covered;
    std::string text;
    if (between > 0)
        text = N(between) + " bytes before or between the records";
    if (after > 0)
        text += (text.empty() ? "" : " and ") + N(after) +
                (Records.empty() ? " bytes after the index header" : " bytes after the last record");
    if (!text.empty())
        Report.Notes.push_back(text + " belong to no page");
}

// Rewriting the last page in place lets its record grow over whatever follows it.
void AlbumChecker::NoteLastPagePlacement() {
    if (!LastPage || Records.back().Begin == LastPage->Begin)
        return;
    const std::string last = "page " + N(LastPage->Page);
    Report.Notes.push_back(last + ", the last page, is not the last record in the file: page " +
                           N(Records.back().Page) + " lies after it, and rewriting " + last +
                           " in place may overwrite it");
}

} // namespace

std::int32_t SignatureVersion(const std::string& bytes) {
    const TAlbumDef store;
    if (bytes.size() < static_cast<std::size_t>(SignatureLength))
        return 0;
    if (std::memcmp(bytes.data(), store.Signature, SignatureLength) == 0)
        return store.CurrentVersion;
    if (std::memcmp(bytes.data(), Version1Signature, SignatureLength) == 0)
        return Version1;
    return 0;
}

CheckReport CheckAlbum(const std::string& bytes) { return AlbumChecker(bytes).Run(); }
