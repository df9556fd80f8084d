/*
 * Lays out an album file from a description. BuildAlbum writes the album section, an index of
 * zeros and then the page records, and goes back to patch the index and the links between records
 * once all offsets are known. One Writer carries the growing bytes through the helpers, so its
 * position is the file offset. Optional fields of the description replace derived values as they
 * are written, which allows files that contradict themselves. SavedForm works on descriptions
 * alone, and its result can be passed to BuildAlbum for the expected bytes.
 */
#include "AlbumFixture.h"

#include <algorithm>
#include <stdexcept>

#include "AlbumFormat.h"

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
    // A text is its length in four bytes, then its bytes with no terminator: "A" gives 01 00 00 00
    // 41. A zero byte inside the text is written like any other.
    void Text(const std::string& text) {
        Int32(static_cast<std::int32_t>(text.size()));
        Bytes += text;
    }
    std::int32_t Position() const { return static_cast<std::int32_t>(Bytes.size()); }
    // Overwrites four bytes that are already there. The length stays the same, so offsets taken
    // earlier remain right.
    void PatchInt32(std::int32_t at, std::int32_t value) {
        std::uint8_t bytes[4];
        AlbumFormat::PutInt32(bytes, value);
        Bytes.replace(static_cast<std::size_t>(at), 4, reinterpret_cast<const char*>(bytes), 4);
    }
};

void WriteAlbumSection(Writer& out, const FixtureAlbum& a) {
    const bool v2 = a.Version == 2;
    // Both signatures are 13 characters long; the zero byte after them makes 14.
    out.Bytes.append(v2 ? "VelmoVer02.00" : "VelmoVer01.00", 13);
    out.Byte(0);
    out.Text(a.AlbumText1);
    out.Text(a.AlbumText2);
    out.Byte(a.AlbumByte1);
    out.Text(a.AlbumText3);
    out.Text(a.AlbumText4);
    out.Byte(a.AlbumByte2);
    out.Byte(a.AlbumByte3);
    out.Byte(a.AlbumByte4);
    // A count that is set changes only this number. The texts below still follow the real list, so
    // the two can disagree.
    out.Int32(a.AlbumListCount.value_or(static_cast<std::int32_t>(a.AlbumList.size())));
    for (const std::string& s : a.AlbumList)
        out.Text(s);
    if (v2)
        out.Byte(a.AlbumStyle);
    out.Text(a.AlbumFolder);
    if (v2) {
        out.Int32(a.DefaultSlotMask);
        out.Byte(a.DefaultPageStyle);
    }
    out.Int32(a.AlbumNumber1);
    out.Int32(a.AlbumNumber2);
    out.Int32(a.AlbumNumber3);
    if (v2) {
        out.Byte(a.AlbumFlag1);
        out.Byte(a.AlbumFlag2);
    }
    out.Byte(a.AlbumFlag3);
    out.Byte(a.AlbumFlag4);
    out.Byte(a.AlbumFlag5);
    out.Byte(a.AlbumFlag6);
    out.Int32(a.AlbumNumber4);
    out.Text(a.PatternFile);
}

// One bit for each slot, plus a number for the style. Slots 0, 2, 4 and 8 give 1 + 4 + 16 + 256 =
// 277; style R makes it 1301, G makes it 789, and other styles add nothing.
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

// Slot numbers are not written. Slots follow each other in the order of the vector, and in version
// 2 the mask value before them is what tells which they are.
void WriteSlots(Writer& out, const FixturePage& page) {
    for (const FixtureSlot& slot : page.Slots) {
        for (const std::string& text : slot.Texts)
            out.Text(text);
        out.Int32(slot.ListCount.value_or(static_cast<std::int32_t>(slot.List.size())));
        for (const std::string& s : slot.List)
            out.Text(s);
    }
}

// A given order is used as it stands, so its entries must be valid indices into Pages. A page it
// leaves out gets no record and keeps offset 0.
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
    if (a.Version != 1 && a.Version != 2)
        throw std::invalid_argument("album fixtures are version 1 or 2");
    Writer out;
    BuiltAlbum built;
    WriteAlbumSection(out, a);
    built.IndexOffset = out.Position();
    const auto pageCount = static_cast<std::int32_t>(a.Pages.size());
    out.Int32(a.PageCount.value_or(pageCount));
    // Version 2 has two words here, the offsets of the first and last page; version 1 has a table
    // of fixed length. Zeros hold the space so that the records start at their final offsets.
    const int indexWords = a.Version == 2 ? 2 : AlbumFormat::Version1TableEntries;
    for (int i = 0; i < indexWords; ++i)
        out.Int32(0);
    built.DataOffset = out.Position();

    built.PageOffsets.assign(a.Pages.size(), 0);
    std::vector<std::int32_t> nextWord(a.Pages.size(), 0);
    for (int index : RecordOrder(a)) {
        out.Bytes.append(static_cast<std::size_t>(a.GapBeforeRecord), '\x5A');
        // Taken after the filler, so that the offset points at the record itself.
        built.PageOffsets[static_cast<std::size_t>(index)] = out.Position();
        const FixturePage& page = a.Pages[static_cast<std::size_t>(index)];
        if (a.Version == 2) {
            // The next page may lie later in the file, with its offset still unknown, so the place
            // of this word is kept for patching.
            nextWord[static_cast<std::size_t>(index)] = out.Position();
            out.Int32(0);
            out.Int32(MaskValueOf(page));
        }
        WriteSlots(out, page);
    }

    // First and last go by page order, not by place in the file: with PhysicalOrder {1, 0} the
    // first page has the higher offset. An album without pages has no front to ask for and gets
    // zeros.
    const std::int32_t first = pageCount ? built.PageOffsets.front() : 0;
    const std::int32_t last = pageCount ? built.PageOffsets.back() : 0;
    if (a.Version == 2) {
        // The page count fills the first four bytes of the index, so the two offsets are at +4 and
        // +8.
        out.PatchInt32(built.IndexOffset + 4, a.FirstPageOffset.value_or(first));
        out.PatchInt32(built.IndexOffset + 8, a.LastPageOffset.value_or(last));
        for (std::size_t i = 0; i < a.Pages.size(); ++i) {
            // The chain follows page order too, and 0 ends it.
            const std::int32_t next = i + 1 < a.Pages.size() ? built.PageOffsets[i + 1] : 0;
            out.PatchInt32(nextWord[i], a.Pages[i].NextPageOffset.value_or(next));
        }
    } else {
        // Entry i lies 4 + 4 * i bytes into the index, so the third page is at +12. From the 101st
        // page on, records are written but get no entry here.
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
    // Asks `a`, because saved.Version is already 2. A version 1 file holds none of these fields,
    // so whatever the description says of them is replaced.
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
        for (FixtureSlot slot : page.Slots) {
            // Judged before the cut below: a first text that begins with a zero byte is not empty
            // here, so its slot stays and is saved with an empty first text.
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

// BuildAlbum puts its index at offset 75 and its only record at 87 (0x57), with mask value 512 + 1
// = 513.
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
    // The style goes round with the number: page 1 is R, page 2 is G, page 3 is M. The number must
    // not be negative.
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
