// Lays out an install folder for albufix: the two sample albums, each in the
// format version asked for, or damaged, and a "Patterns" folder with the
// pattern file they name. Usage: make_install FOLDER VELSAMP ANICOLOR, where
// VELSAMP and ANICOLOR are 1, 2 (the version) or "damaged".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AlbumFixture.h"

namespace {

FixtureAlbum SampleAlbum(int version, int pages) {
    FixtureAlbum a;
    a.Version = version;
    a.AlbumText1 = "Sample";
    a.AlbumList = {"one", "two"};
    a.AlbumFolder = "C:\\Program Files\\Velmo\\VelSamp";
    a.PatternFile = "C:\\Program Files\\Velmo\\Patterns\\paper.bmp";
    for (int i = 0; i < pages; ++i)
        a.Pages.push_back(SamplePage(i + 1, version));
    return a;
}

// A version 2 album whose page chain ends before its page count.
std::string DamagedAlbum() {
    FixtureAlbum a = SampleAlbum(2, 3);
    a.PageCount = 5;
    return BuildAlbum(a).Bytes;
}

bool AlbumBytes(const std::string& kind, int pages, std::string& bytes) {
    if (kind == "damaged")
        bytes = DamagedAlbum();
    else if (kind == "1" || kind == "2")
        bytes = BuildAlbum(SampleAlbum(std::stoi(kind), pages)).Bytes;
    else
        return false;
    return true;
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    std::string velsamp, anicolor;
    if (argc != 4 || !AlbumBytes(argv[2], 3, velsamp) || !AlbumBytes(argv[3], 2, anicolor)) {
        std::fprintf(stderr, "usage: make_install FOLDER VELSAMP ANICOLOR (each 1, 2 or damaged)\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "Patterns");
    std::filesystem::create_directories(folder / "VelSamp");
    const bool written = WriteFile(folder / "VelSamp.vab", velsamp) && WriteFile(folder / "AniColor.vab", anicolor) &&
                         WriteFile(folder / "Patterns" / "paper.bmp", "BM");
    return written ? 0 : 2;
}
