#include "VabinfoTesting.h"

#include <sstream>

#include "RecordedMessages.h"
#include "Vabinfo.h"

VabinfoRun RunVabinfoOn(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    TakeMessages();
    VabinfoRun run;
    run.Status = RunVabinfo(args, out, err);
    run.Out = out.str();
    run.Err = err.str();
    run.Messages = TakeMessages();
    return run;
}

FixtureAlbum AwkwardAlbum(int version, int pages) {
    FixtureAlbum a;
    a.Version = version;
    a.AlbumText1 = "Caf\xE9 \"quoted\" back\\slash";
    a.AlbumText2 = "tab\there\x01\x7F\xFF";
    a.AlbumText3 = std::string(259, 'z');
    a.AlbumByte1 = 0x81;
    a.AlbumByte2 = 2;
    a.AlbumByte3 = 3;
    a.AlbumByte4 = 0xFF;
    a.AlbumList = {"one", "", "\x80three"};
    a.AlbumStyle = 'Q';
    a.AlbumFolder = "C:\\Albums\\Holidays";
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
    for (int i = 0; i < pages; ++i) {
        FixturePage page = SamplePage(i + 1);
        if (version == 1)
            for (std::size_t k = 0; k < page.Slots.size(); ++k)
                page.Slots[k].Slot = std::vector<int>{0, 1, 3, 4}[k];
        a.Pages.push_back(page);
    }
    return a;
}

std::int64_t RecordLength(int version, const FixturePage& page) {
    std::int64_t length = version == 2 ? 8 : 0;
    for (const FixtureSlot& slot : page.Slots) {
        for (const std::string& text : slot.Texts)
            length += 4 + static_cast<std::int64_t>(text.size());
        length += 4;
        for (const std::string& text : slot.List)
            length += 4 + static_cast<std::int64_t>(text.size());
    }
    return length;
}

std::string SlotMaskOf(const FixturePage& page) {
    std::string mask = "000000000";
    for (const FixtureSlot& slot : page.Slots)
        mask[static_cast<std::size_t>(slot.Slot)] = '1';
    return mask;
}
