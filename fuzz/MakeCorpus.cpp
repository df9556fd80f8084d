// Writes the seed corpora of the fuzzers: small albums of both versions,
// sound ones and the damage that the store must survive, each from the
// fixture builder of the tests, and registry files in the forms that the
// REGEDIT4 tests read. Usage: make_corpus <album folder> <registry folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "AlbumFixture.h"

namespace {

FixtureAlbum WithPages(int version, int pages) {
    FixtureAlbum a;
    a.Version = version;
    a.AlbumText1 = "Seeds";
    a.AlbumList = {"one", "", "three"};
    a.AlbumFolder = "C:\\Albums";
    a.PatternFile = "C:\\Patterns\\paper.bmp";
    for (int i = 0; i < pages; ++i)
        a.Pages.push_back(SamplePage(i + 1, version));
    return a;
}

FixtureAlbum Scattered() {
    FixtureAlbum a = WithPages(2, 3);
    a.PhysicalOrder = {2, 0, 1};
    a.GapBeforeRecord = 5;
    return a;
}

FixtureAlbum ChainLoops() {
    FixtureAlbum a = WithPages(2, 3);
    a.PageCount = 9;
    return a;
}

FixtureAlbum OddFields() {
    FixtureAlbum a = WithPages(2, 2);
    a.Pages[0].MaskValue = 1563;
    a.Pages[1].Slots[0].ListCount = -3;
    a.Pages[1].Slots[1].Texts[0] = "";
    a.DefaultPageStyle = 'Q';
    return a;
}

// A version 1 table that names page 1's record for page 2 as well.
FixtureAlbum TableRepeats() {
    FixtureAlbum a = WithPages(1, 3);
    a.Pages[1].TableEntry = BuildAlbum(a).PageOffsets[0];
    return a;
}

std::vector<std::pair<std::string, FixtureAlbum>> AlbumSeeds() {
    FixtureAlbum loop = ChainLoops();
    const BuiltAlbum built = BuildAlbum(loop);
    loop.Pages[2].NextPageOffset = built.PageOffsets[0];
    return {
        {"v2-one-page", WorkedExample()},  {"v2-three-pages", WithPages(2, 3)},
        {"v2-no-pages", WithPages(2, 0)},  {"v2-scattered", Scattered()},
        {"v2-chain-loops", loop},          {"v2-odd-fields", OddFields()},
        {"v1-two-pages", WithPages(1, 2)}, {"v1-table-repeats", TableRepeats()},
    };
}

// A file as the store writes it, and one as regedit exports it.
std::vector<std::pair<std::string, std::string>> RegistrySeeds() {
    return {
        {"no-keys", "REGEDIT4\n\n"},
        {"written", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\software\\Quorix\\Velmo]\n\"AutoOpen\"=dword:00000001\n"
                    "\"AutoAlbum\"=\"C:\\\\Velmo\\\\VelSamp.vab\"\n\"Quote\"=\"say \\\"hi\\\"\"\n@=\"default\"\n"
                    "\"List\"=hex(7):61,00,62,00,00\n\"Bytes\"=hex:de,ad,be,ef\n\"None\"=hex(0):\n\n"
                    "[HKEY_LOCAL_MACHINE\\software\\Quorix\\Tervane]\n\"VelmFile\"=\"\"\n\n"},
        {"exported", "REGEDIT4\r\n\r\n; exported by hand\r\n[HKEY_LOCAL_MACHINE\\software\\Quorix]  \r\n"
                     "\"Long\"=hex:00,01,02,\\\r\n  03,04,\\\r\n  05\r\n  \"Spaced\" = \"x\"\r\n"
                     "\"Short\"=dword:2A\r\n\"Upper\"=HEX(B):FF,0\r\n[hkey_local_machine\\SOFTWARE\\quorix]\r\n"
                     "\"short\"=dword:2B\r\n"},
    };
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_corpus <album folder> <registry folder>\n");
        return 2;
    }
    const std::filesystem::path albums = argv[1], registry = argv[2];
    std::filesystem::create_directories(albums);
    std::filesystem::create_directories(registry);
    for (const auto& [name, album] : AlbumSeeds())
        WriteFile(albums / name, BuildAlbum(album).Bytes);
    for (const auto& [name, text] : RegistrySeeds())
        WriteFile(registry / name, text);
    return 0;
}
