/*
 * Runs vabinfo and the album check inside the test process and makes the fixtures and expected
 * values to compare with. A run's streams end up in strings, while a check goes through a real
 * file in a temporary folder. The album makers only fill in fixtures; building the bytes is left
 * to the caller.
 */
#include "VabinfoTesting.h"

#include <sstream>

#include "AlbumTesting.h"
#include "Files.h"
#include "RecordedMessages.h"
#include "TempDir.h"
#include "Vabinfo.h"

VabinfoRun RunVabinfoOn(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    // Messages left from earlier calls are dropped here, so that run.Messages holds this run's
    // alone.
    TakeMessages();
    VabinfoRun run;
    run.Status = RunVabinfo(args, out, err);
    run.Out = out.str();
    run.Err = err.str();
    run.Messages = TakeMessages();
    return run;
}

CheckReport CheckBytes(const std::string& bytes) {
    TempDir dir;
    dir.Write("album.vab", bytes);
    std::FILE* file = OpenFile(dir.Path("album.vab"), "rb");
    const CheckReport report = CheckAlbum(file);
    std::fclose(file);
    return report;
}

FixtureAlbum ForeignAlbum(int pages, const std::string& prefix, const std::vector<std::string>& list) {
    FixtureAlbum a;
    for (int n = 1; n <= pages; ++n) {
        FixtureSlot slot;
        // The remainder keeps the slot within 0 to 8: page 9 gets slot 0, page 10 slot 1.
        slot.Slot = n % 9;
        slot.Texts = {prefix + std::to_string(n), "o", "", "", "", ""};
        slot.List = list;
        FixturePage page;
        page.Slots = {slot};
        a.Pages.push_back(page);
    }
    return a;
}

FixtureAlbum AwkwardAlbum(int version, int pages) {
    FixtureAlbum a = FullAlbum(version, pages);
    a.AlbumText1 = "Caf\xE9 \"quoted\" back\\slash";
    a.AlbumText2 = "tab\there\x01\x7F\xFF";
    a.AlbumText3 = std::string(259, 'z');
    a.AlbumText4.clear();
    a.AlbumList = {"one", "", "\x80three"};
    return a;
}

std::int64_t RecordLength(int version, const FixturePage& page) {
    // Version 2 puts two 4-byte words before the slots. A slot with the texts "p1", "o" and four
    // empty ones and no list then makes 8 + (6 * 4 + 3) + 4 = 39.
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
