// Writes one of the two sample albums that ship with the album application,
// as it ships or as the album store saves it, for the end-to-end tests and
// the demo:
//
//     make_album NAME VERSION FORM FOLDER PATTERN FILE [PAGES]
//
// NAME is velsamp or anicolor, VERSION the format version it ships in (1 or
// 2), FORM "original" (the file as it ships), "saved" (the exact bytes that
// a save of that album writes) or one of the damaged forms below, FOLDER and
// PATTERN its AlbumFolder and PatternFile. PAGES, when given, adds sample
// pages up to that many. Exit status 0 when FILE is written, 2 for a wrong
// command line or a file that cannot be written.
//
// Damaged forms, as they ship: "absurd-count" (a page count of the int32
// maximum), "looping-chain" (the page before the last leads back to the second),
// "next-outside" and "first-outside" (a next or the first page offset
// outside the file), and two that would exhaust a reader that believed their
// list counts: "album-list-bomb" and "slot-list-bomb", a count of the int32
// maximum of the album list (the file cut right after it) or of the last
// list of the last record, then zero bytes up to 2 GiB (a sparse file).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "AlbumFixture.h"

namespace {

constexpr int ExitWritten = 0;
constexpr int ExitRefused = 2;

FixtureSlot Slot(int slot, const std::string& title, const std::string& file, std::vector<std::string> list) {
    FixtureSlot s;
    s.Slot = slot;
    s.Texts = {title, file, "", "", "", "1"};
    s.List = std::move(list);
    return s;
}

// Version 1 pages hold slots 0, 1, 3 and 4, all four written; one left empty
// here, as on a page with three pictures, which a save drops.
FixturePage Version1Page(const std::string& tag, int pictures) {
    FixturePage page;
    const int slots[] = {0, 1, 3, 4};
    for (int i = 0; i < 4; ++i) {
        const std::string name = tag + " " + std::to_string(i + 1);
        page.Slots.push_back(i < pictures ? Slot(slots[i], name, name + ".jpg", {name + " seen"})
                                          : Slot(slots[i], "", "", {}));
    }
    return page;
}

FixturePage Version2Page(const std::string& tag, std::uint8_t style, std::vector<int> slots) {
    FixturePage page;
    page.Style = style;
    for (int slot : slots) {
        const std::string name = tag + " " + std::to_string(slot);
        page.Slots.push_back(Slot(slot, name, name + ".jpg", {name + " one", name + " two"}));
    }
    return page;
}

FixtureAlbum VelSamp(int version) {
    FixtureAlbum a;
    a.Version = version;
    a.AlbumText1 = "Velmo sample album";
    a.AlbumText2 = "Holidays by the sea";
    a.AlbumText3 = "Caf\xe9 on the beach";
    a.AlbumByte1 = 3;
    a.AlbumList = {"sea", "sand", "sun"};
    a.AlbumNumber4 = 42;
    if (version == 1) {
        a.Pages = {Version1Page("Harbour", 4), Version1Page("Beach", 3), Version1Page("Dunes", 4),
                   Version1Page("Sunset", 2)};
    } else {
        a.DefaultSlotMask = 27;
        a.Pages = {Version2Page("Harbour", 'M', {0, 1, 3, 4}), Version2Page("Beach", 'R', {0, 4, 8}),
                   Version2Page("Dunes", 'G', {2}), Version2Page("Sunset", 'M', {0, 1, 2, 3, 4, 5, 6, 7, 8})};
    }
    return a;
}

FixtureAlbum AniColor(int version) {
    FixtureAlbum a;
    a.Version = version;
    a.AlbumText1 = "Animals in colour";
    a.AlbumText4 = "for children";
    a.AlbumByte2 = 1;
    a.AlbumList = {"red", "green", "blue", "yellow"};
    a.AlbumStyle = 'K';
    a.AlbumNumber1 = 7;
    if (version == 1) {
        a.Pages = {Version1Page("Fox", 4), Version1Page("Frog", 4), Version1Page("Parrot", 1)};
    } else {
        a.DefaultPageStyle = 'G';
        a.AlbumFlag1 = 1;
        a.Pages = {Version2Page("Fox", 'G', {0, 1}), Version2Page("Frog", 'R', {3, 4, 5}),
                   Version2Page("Parrot", 'M', {8})};
    }
    return a;
}

bool Sample(const std::string& name, const std::string& version, FixtureAlbum& album) {
    if (version != "1" && version != "2")
        return false;
    if (name == "velsamp")
        album = VelSamp(version == "1" ? 1 : 2);
    else if (name == "anicolor")
        album = AniColor(version == "1" ? 1 : 2);
    else
        return false;
    return true;
}

int Refuse(const std::string& problem) {
    std::cerr << "make_album: " << problem << "\n"
              << "usage: make_album velsamp|anicolor 1|2 FORM FOLDER PATTERN FILE [PAGES]\n";
    return ExitRefused;
}

constexpr std::int32_t Int32Max = 2147483647;
constexpr std::uintmax_t BombSize = std::uintmax_t{2} << 30;

// The album with the damage the form names; false for an unknown form.
bool Damage(const std::string& form, FixtureAlbum& album) {
    const BuiltAlbum built = BuildAlbum(album);
    if (form == "absurd-count")
        album.PageCount = Int32Max;
    else if (form == "looping-chain")
        album.Pages.at(album.Pages.size() - 2).NextPageOffset = built.PageOffsets.at(1);
    else if (form == "next-outside")
        album.Pages.at(1).NextPageOffset = 1 << 20;
    else if (form == "first-outside")
        album.FirstPageOffset = 1 << 20;
    else if (form == "album-list-bomb")
        album.AlbumListCount = Int32Max;
    else if (form == "slot-list-bomb")
        album.Pages.back().Slots.back().ListCount = Int32Max;
    else
        return false;
    if (form == "album-list-bomb")
        album.AlbumList.clear();
    if (form == "slot-list-bomb")
        album.Pages.back().Slots.back().List.clear();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7 && argc != 8)
        return Refuse("six or seven arguments wanted");
    const std::string form = argv[3];
    FixtureAlbum album;
    if (!Sample(argv[1], argv[2], album))
        return Refuse("no such sample album");
    album.AlbumFolder = argv[4];
    album.PatternFile = argv[5];
    for (int n = static_cast<int>(album.Pages.size()) + 1; argc == 8 && n <= std::stoi(argv[7]); ++n)
        album.Pages.push_back(SamplePage(n, album.Version));
    if (form == "saved")
        album = SavedForm(album);
    else if (form != "original" && !Damage(form, album))
        return Refuse("no such form");
    std::string bytes = BuildAlbum(album).Bytes;
    if (form == "album-list-bomb")
        bytes.resize(bytes.find("\xff\xff\xff\x7f") + 4);
    std::ofstream file(argv[6], std::ios::binary);
    if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !file.flush())
        return Refuse(std::string(argv[6]) + " cannot be written");
    file.close();
    std::error_code failed;
    if (form.size() > 5 && form.compare(form.size() - 5, 5, "-bomb") == 0)
        std::filesystem::resize_file(argv[6], BombSize, failed);
    return failed ? Refuse(std::string(argv[6]) + " cannot be made sparse") : ExitWritten;
}
