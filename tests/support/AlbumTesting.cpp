/*
 * Puts fixture albums on disk, opens them with the album store, and turns what the store holds
 * into forms that tests can compare. The store reads one page at a time into its current-page
 * fields; CurrentPageOf copies these into a FixturePage and Describe makes one line of it.
 * ReadAllPages and DescribeAll thus give lists of the same form for stored and expected pages.
 */
#include "AlbumTesting.h"

#include "RecordedMessages.h"

std::vector<std::int32_t> OffsetsOf(const TAlbumDef& album) {
    std::vector<std::int32_t> offsets;
    for (int i = 0; i < album.PageOffsets->Count(); ++i)
        offsets.push_back(static_cast<std::int32_t>(album.PageOffsets->Get(i)));
    return offsets;
}

static std::string Hex(const std::string& hex) {
    std::string bytes;
    // Steps over two digits and one separator at a time, so the pairs must stay exactly one
    // character apart, across the joined lines too. The trailing space ends the loop.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The 124 bytes of an album of one page, written out by hand.
const std::string WorkedExampleBytes =
    Hex("56 65 6C 6D 6F 56 65 72 30 32 2E 30 30 00 01 00 00 00 41 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00 00 00 00 00 00 00 4C 00 00 00 00 00 00 00 00 4D 01 00 00 00 00 00 00 00 06 00 00 00 00 00 01 "
        "01 00 01 00 00 00 00 00 00 00 00 01 00 00 00 57 00 00 00 57 00 00 00 00 00 00 00 01 02 00 00 01 "
        "00 00 00 78 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ");

// Boxes left from earlier are thrown away before the album is opened, so Messages holds those of
// the opening alone. A failed opening shows in Result and does not throw. Album is destroyed
// before Dir, which then removes the folder.
OpenedAlbum::OpenedAlbum(const std::string& bytes, const std::string& name) : Name(name) {
    Dir.Write(name, bytes);
    Path = Dir.Path(name);
    TakeMessages();
    Result = Album.OpenAlbum(Path);
    Messages = TakeMessages();
}

FixtureAlbum FullAlbum(int version, int pages) {
    FixtureAlbum a;
    a.Version = version;
    a.AlbumText1 = "Holidays";
    a.AlbumText2 = "second";
    a.AlbumText3 = "third";
    a.AlbumText4 = "fourth";
    a.AlbumByte1 = 0x81;
    a.AlbumByte2 = 2;
    a.AlbumByte3 = 3;
    a.AlbumByte4 = 0xFF;
    a.AlbumList = {"one", "", "three"};
    a.AlbumStyle = 'Q';
    a.AlbumFolder = "C:\\Albums\\Holidays";
    // 511 sets bits 0 to 8, one for each slot up to slot 8.
    a.DefaultSlotMask = 511;
    a.DefaultPageStyle = 'R';
    a.AlbumNumber1 = -7;
    a.AlbumNumber2 = 123456789;
    a.AlbumNumber3 = 0;
    a.AlbumNumber4 = 2147483647;
    a.AlbumFlag1 = 9;
    a.AlbumFlag2 = 8;
    a.AlbumFlag3 = 7;
    a.AlbumFlag4 = 6;
    a.AlbumFlag5 = 5;
    a.AlbumFlag6 = 4;
    a.PatternFile = "C:\\Old\\Patterns\\paper.bmp";
    for (int i = 0; i < pages; ++i)
        a.Pages.push_back(SamplePage(i + 1, version));
    return a;
}

FixturePage CurrentPageOf(const TAlbumDef& album) {
    FixturePage page;
    page.Style = album.PageStyle;
    for (int s = 0; s < AlbumFormat::SlotCount; ++s) {
        if (album.SlotMask[static_cast<std::size_t>(s)] != '1')
            continue;
        FixtureSlot slot;
        slot.Slot = s;
        // The store indexes by text first and slot second, the fixture by slot first.
        for (int k = 0; k < AlbumFormat::SlotTextCount; ++k)
            slot.Texts[static_cast<std::size_t>(k)] = album.SlotText[k][s];
        // A slot without a list object counts as one with an empty list.
        for (int i = 0; album.SlotList[s] && i < album.SlotList[s]->GetCount(); ++i)
            slot.List.push_back(album.SlotList[s]->Get(i));
        page.Slots.push_back(slot);
    }
    return page;
}

// The brackets keep empty texts visible: the worked example's page gives "style G | slot 0: [x] []
// [] [] [] [] list".
std::string Describe(const FixturePage& page) {
    std::string text = std::string("style ") + static_cast<char>(page.Style);
    for (const FixtureSlot& slot : page.Slots) {
        text += " | slot " + std::to_string(slot.Slot) + ":";
        for (const std::string& t : slot.Texts)
            text += " [" + t + "]";
        text += " list";
        for (const std::string& s : slot.List)
            text += " [" + s + "]";
    }
    return text;
}

std::vector<std::string> ReadAllPages(TAlbumDef& album) {
    std::vector<std::string> pages;
    for (std::int32_t n = 1; n <= album.PageCount; ++n) {
        // Reading stops at the first page that fails, so the result may be shorter than the page
        // count; its last line then names the page.
        if (!album.ReadPage(n)) {
            pages.push_back("page " + std::to_string(n) + " unreadable");
            break;
        }
        pages.push_back(Describe(CurrentPageOf(album)));
    }
    return pages;
}

std::vector<std::string> DescribeAll(const std::vector<FixturePage>& pages) {
    std::vector<std::string> described;
    for (const FixturePage& page : pages)
        described.push_back(Describe(page));
    return described;
}
