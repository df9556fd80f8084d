// The program that the kill test stops at each of its writes to an album:
//   page_writer make FILE append|move  lays out the test's album of 3 pages
//   page_writer append FILE            stores page 1, grown, as a new page
//   page_writer move FILE              stores the last page, grown, which moves
//                                      it to the end: another record follows it
//   page_writer pages FILE TARGET      prints every page, then saves to TARGET
// and prints "stored" or "saved" when that is done, and every message shown.
#include <cstdio>
#include <cstring>
#include <string>

#include "AlbumTesting.h"
#include "RecordedMessages.h"

namespace {

void Make(const char* path, const std::string& mode) {
    FixtureAlbum a;
    for (int i = 0; i < 3; ++i)
        a.Pages.push_back(SamplePage(i + 1));
    if (mode == "move")
        a.PhysicalOrder = {2, 0, 1};
    const std::string bytes = BuildAlbum(a).Bytes;
    std::FILE* file = std::fopen(path, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Many list strings, so that the record takes several writes of the stream.
void Grow(TAlbumDef& album) {
    for (int i = 0; i < 3000; ++i)
        album.SlotList[0]->Add("grown entry " + std::to_string(i));
}

bool Store(TAlbumDef& album, const std::string& mode) {
    const std::int32_t n = mode == "append" ? 1 : album.PageCount;
    if (!album.ReadPage(n))
        return false;
    Grow(album);
    return album.StorePage(mode == "append" ? album.PageCount + 1 : n);
}

bool PrintPagesAndSave(TAlbumDef& album, const char* target) {
    for (const std::string& page : ReadAllPages(album))
        std::printf("%s\n", page.c_str());
    return album.SaveAlbum(album.FileName, target);
}

bool Run(int argc, char** argv) {
    const std::string mode = argv[1];
    if (mode == "make" && argc == 4) {
        Make(argv[2], argv[3]);
        return false;
    }
    TAlbumDef album;
    if (!album.OpenAlbum(argv[2]))
        return false;
    if (mode == "pages" && argc == 4)
        return PrintPagesAndSave(album, argv[3]);
    return (mode == "append" || mode == "move") && Store(album, mode);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const bool done = Run(argc, argv);
    for (const std::string& message : TakeMessages())
        std::printf("message: %s\n", message.c_str());
    if (done)
        std::printf("%s\n", std::strcmp(argv[1], "pages") == 0 ? "saved" : "stored");
    std::fflush(stdout);
    return 0;
}
