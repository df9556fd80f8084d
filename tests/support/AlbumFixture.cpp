/*
 * Turns a described album into the bytes of an album file, and works out the album that a save of
 * it should give. BuildAlbum writes front to back through one Writer: the album section, an index
 * header of zeros, then the records in physical order. It patches the offsets in afterwards,
 * because they are known once the records lie. Pages whose slots fit their layout go through
 * AlbumFormat's own encode, fed by FixtureRecord and FixtureOut; the others are laid out by hand
 * in WriteRecord.
 */
#include "AlbumFixture.h"

#include <algorithm>
#include <stdexcept>

#include "AlbumFormat.h"
#include "AlbumRecords.h"

namespace {

class Writer {
public:
    std::string Bytes;

    void Int32(std::int32_t value) {
        std::uint8_t bytes[4];
        AlbumFormat::PutInt32(bytes, value);
        Bytes.append(reinterpret_cast<const char*>(bytes), 4);
    }
    void Byte(std::uint8_t value) { Bytes.push_back(static_cast<char>(value)); }
    void Text(const std::string& text) {
        Int32(static_cast<std::int32_t>(text.size()));
        Bytes += text;
    }
    std::int32_t Position() const { return static_cast<std::int32_t>(Bytes.size()); }
    // Replaces four bytes by four, so positions taken earlier stay right. The word must already
    // have been written.
    void PatchInt32(std::int32_t at, std::int32_t value) {
        std::uint8_t bytes[4];
        AlbumFormat::PutInt32(bytes, value);
        Bytes.replace(static_cast<std::size_t>(at), 4, reinterpret_cast<const char*>(bytes), 4);
    }
};

// What the format's encode hands out, written as it comes: a text of any
// length, and a list count that the fixture may give in place of the
// list's size, which no encode would write.
struct FixtureOut {
    Writer& To;
    // Given in place of each list's size, in the order the lists come.
    std::vector<std::optional<std::int32_t>> Counts;
    std::size_t Lists = 0;

    bool Int32(std::int32_t value) {
        To.Int32(value);
        return true;
    }
    bool Octet(std::uint8_t value) {
        To.Byte(value);
        return true;
    }
    bool Text(const std::string& text) {
        To.Text(text);
        return true;
    }
    // Lists moves on for lists without an override too, so Counts[n] stays matched to list n. With
    // Counts {nullopt, 1000} the first list gets its own size and the second gets 1000; past the
    // end of Counts the size is used.
    bool ListCount(std::int32_t count) {
        const std::optional<std::int32_t> given = Lists < Counts.size() ? Counts[Lists] : std::nullopt;
        ++Lists;
        return Int32(given.value_or(count));
    }
};

void WriteAlbumSection(Writer& out, const FixtureAlbum& a) {
    const bool v2 = a.Version == 2;
    out.Bytes.append(v2 ? AlbumFormat::Version2Signature : AlbumFormat::Version1Signature,
                     AlbumFormat::SignatureLength);
    FixtureOut section{out, {a.AlbumListCount}};
    AlbumFormat::EncodeAlbumSectionAs(a, section, v2);
}

// An override replaces the whole value, style included. Otherwise bit n stands for slot n, and
// styles other than R and G add nothing. Slot 0 in style G gives 1 + 512 = 513, the bytes 01 02 00
// 00 of the worked example.
std::int32_t MaskValueOf(const FixturePage& page) {
    if (page.MaskValue)
        return *page.MaskValue;
    std::int32_t value = 0;
    for (const FixtureSlot& slot : page.Slots)
        value |= 1 << slot.Slot;
    if (page.Style == 'R')
        value += 1024;
    else if (page.Style == 'G')
        value += 512;
    return value;
}

// What the format's encode asks of a fixture page whose slots are those
// its mask value names, in order: the next-page offset is set once every
// record lies.
struct FixtureRecord {
    const FixturePage& Page;

    // The result of the search is used unchecked, so s must be on the page; WriteRecord calls
    // SlotsAsLaidOut before it builds a FixtureRecord.
    const FixtureSlot& Slot(int s) const {
        return *std::find_if(Page.Slots.begin(), Page.Slots.end(),
                             [s](const FixtureSlot& slot) { return slot.Slot == s; });
    }
    std::int32_t NextPageOffset() const { return 0; }
    std::int32_t MaskValue() const { return MaskValueOf(Page); }
    const std::string& SlotText(int s, int k) const { return Slot(s).Texts[static_cast<std::size_t>(k)]; }
    std::int32_t ListSize(int s) const { return static_cast<std::int32_t>(Slot(s).List.size()); }
    const std::string& ListText(int s, std::int32_t i) const { return Slot(s).List[static_cast<std::size_t>(i)]; }
};

// Whether the page's slots are those the record's layout names, in order.
bool SlotsAsLaidOut(const FixturePage& page, int version) {
    // A version 1 record has no mask value, so its slots are fixed. For slots 0, 2, 4 and 8 in
    // version 2 both sides come to 1 + 4 + 16 + 256 = 277; a MaskValue of 1 on that page names
    // slot 0 alone, and the answer is false.
    const std::int32_t named =
        version == 2 ? AlbumFormat::SlotBitsOfMaskValue(MaskValueOf(page)) : AlbumFormat::Version1SlotBits;
    std::int32_t held = 0;
    int previous = -1;
    for (const FixtureSlot& slot : page.Slots) {
        // Starting from -1 admits slot 0. A repeated slot or a step backwards fails here, which
        // the bits alone would not show.
        if (slot.Slot <= previous)
            return false;
        previous = slot.Slot;
        held |= 1 << slot.Slot;
    }
    return held == named;
}

void WriteRecord(Writer& out, const FixturePage& page, int version) {
    if (SlotsAsLaidOut(page, version)) {
        FixtureOut record{out, {}};
        // Overrides are matched to lists by position, which works because the slots have just been
        // found to be in the layout's order.
        for (const FixtureSlot& slot : page.Slots)
            record.Counts.push_back(slot.ListCount);
        AlbumFormat::EncodePageRecordAs(FixtureRecord{page}, record, version == 2);
        return;
    }
    // Slots that the mask value does not name, or out of order: bytes that
    // no encode would write, laid out one by one.
    if (version == 2) {
        // Holds the place of the next-page offset until BuildAlbum patches it.
        out.Int32(0);
        out.Int32(MaskValueOf(page));
    }
    for (const FixtureSlot& slot : page.Slots) {
        for (const std::string& text : slot.Texts)
            out.Text(text);
        out.Int32(slot.ListCount.value_or(static_cast<std::int32_t>(slot.List.size())));
        for (const std::string& s : slot.List)
            out.Text(s);
    }
}

std::vector<int> RecordOrder(const FixtureAlbum& a) {
    if (!a.PhysicalOrder.empty())
        return a.PhysicalOrder;
    std::vector<int> order;
    for (int i = 0; i < static_cast<int>(a.Pages.size()); ++i)
        order.push_back(i);
    return order;
}

// Reading a text ends it at a zero byte.
void CutAtZeroByte(std::string& text) { text.resize(std::min(text.size(), text.find('\0'))); }

} // namespace

BuiltAlbum BuildAlbum(const FixtureAlbum& a) {
    // The code below takes whatever is not 2 for version 1, so other numbers must stop here.
    if (a.Version != 1 && a.Version != 2)
        throw std::invalid_argument("album fixtures are version 1 or 2");
    Writer out;
    BuiltAlbum built;
    WriteAlbumSection(out, a);
    built.IndexOffset = out.Position();
    const auto pageCount = static_cast<std::int32_t>(a.Pages.size());
    out.Int32(a.PageCount.value_or(pageCount));
    const int indexWords = a.Version == 2 ? 2 : AlbumFormat::Version1TableEntries;
    for (int i = 0; i < indexWords; ++i)
        out.Int32(0);
    built.DataOffset = out.Position();

    built.PageOffsets.assign(a.Pages.size(), 0);
    std::vector<std::int32_t> nextWord(a.Pages.size(), 0);
    // PhysicalOrder must name every page when it is set: a page left out would keep offset 0, and
    // in version 2 its next-page word would be patched over the start of the signature.
    for (int index : RecordOrder(a)) {
        out.Bytes.append(static_cast<std::size_t>(a.GapBeforeRecord), '\x5A');
        built.PageOffsets[static_cast<std::size_t>(index)] = out.Position();
        nextWord[static_cast<std::size_t>(index)] = out.Position();
        WriteRecord(out, a.Pages[static_cast<std::size_t>(index)], a.Version);
    }

    const std::int32_t first = pageCount ? built.PageOffsets.front() : 0;
    const std::int32_t last = pageCount ? built.PageOffsets.back() : 0;
    // In the worked example the page count lies at 75 and the first and last page offsets at 79
    // and 83; both hold 87, where the one record starts.
    if (a.Version == 2) {
        out.PatchInt32(built.IndexOffset + 4, a.FirstPageOffset.value_or(first));
        out.PatchInt32(built.IndexOffset + 8, a.LastPageOffset.value_or(last));
        for (std::size_t i = 0; i < a.Pages.size(); ++i) {
            // The chain follows page order wherever the records lie, and the 0 of the last page
            // ends it.
            const std::int32_t next = i + 1 < a.Pages.size() ? built.PageOffsets[i + 1] : 0;
            out.PatchInt32(nextWord[i], a.Pages[i].NextPageOffset.value_or(next));
        }
    } else {
        // Entry i lies 4 + 4 * i bytes after IndexOffset, past the page count. Pages from the
        // 101st on have a record but no entry.
        for (std::size_t i = 0; i < a.Pages.size() && i < 100; ++i)
            out.PatchInt32(built.IndexOffset + 4 + 4 * static_cast<std::int32_t>(i),
                           a.Pages[i].TableEntry.value_or(built.PageOffsets[i]));
    }
    built.Bytes = std::move(out.Bytes);
    return built;
}

FixtureAlbum SavedForm(const FixtureAlbum& a) {
    FixtureAlbum saved = a;
    for (std::string* text : {&saved.AlbumText1, &saved.AlbumText2, &saved.AlbumText3, &saved.AlbumText4,
                              &saved.AlbumFolder, &saved.PatternFile})
        CutAtZeroByte(*text);
    for (std::string& text : saved.AlbumList)
        CutAtZeroByte(text);
    saved.Version = 2;
    saved.AlbumListCount.reset();
    saved.PhysicalOrder.clear();
    saved.GapBeforeRecord = 0;
    saved.PageCount.reset();
    saved.FirstPageOffset.reset();
    saved.LastPageOffset.reset();
    // The slot mask 27 is 1 + 2 + 8 + 16, the version 1 slots 0, 1, 3 and 4. This must come before
    // the page loop, which takes DefaultPageStyle from here because version 1 records hold no
    // style.
    if (a.Version == 1) {
        saved.AlbumStyle = 'L';
        saved.DefaultSlotMask = 27;
        saved.DefaultPageStyle = 'M';
        saved.AlbumFlag1 = 0;
        saved.AlbumFlag2 = 0;
    }
    for (FixturePage& page : saved.Pages) {
        if (a.Version == 1)
            page.Style = saved.DefaultPageStyle;
        page.MaskValue.reset();
        page.NextPageOffset.reset();
        page.TableEntry.reset();
        std::vector<FixtureSlot> kept;
        // A page that loses all its slots stays as an empty page, so the number of pages holds.
        for (FixtureSlot slot : page.Slots) {
            if (slot.Texts[0].empty())
                continue;
            slot.ListCount.reset();
            for (std::string& text : slot.Texts)
                CutAtZeroByte(text);
            for (std::string& text : slot.List)
                CutAtZeroByte(text);
            kept.push_back(slot);
        }
        page.Slots = kept;
    }
    return saved;
}

FixtureAlbum WorkedExample() {
    FixtureAlbum a;
    a.AlbumText1 = "A";
    FixturePage page;
    page.Style = 'G';
    FixtureSlot slot;
    slot.Texts[0] = "x";
    page.Slots = {slot};
    a.Pages = {page};
    return a;
}

FixturePage SamplePage(int number, int version) {
    const int slots[] = {0, 2, 4, 8};
    const int version1Slots[] = {0, 1, 3, 4};
    FixturePage page;
    // Page 1 is R, page 2 is G, page 3 is M, and so on in turn. The number must not be negative,
    // since the remainder indexes the text.
    page.Style = "MRG"[number % 3];
    for (int k = 0; k < 4; ++k) {
        FixtureSlot s;
        s.Slot = version == 1 ? version1Slots[k] : slots[k];
        // Named the same in both versions, so that the texts do not depend on it.
        const std::string tag = "p" + std::to_string(number) + "s" + std::to_string(slots[k]);
        s.Texts = {tag + " title", tag + " file.jpg", "", tag + " note", "", "x"};
        s.List = {tag + " one", tag + " two"};
        page.Slots.push_back(s);
    }
    return page;
}
