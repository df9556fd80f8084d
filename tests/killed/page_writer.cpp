// Stores one grown page of an album, the program that the kill test stops at
// each of its writes: "page_writer FILE append" stores page 1 again as a new
// page after the last, "page_writer FILE move" stores the last page, grown,
// which moves it to the end when another record follows it. Prints "stored"
// when the page is stored.
#include <cstdio>
#include <string>

#include "Albumdef.h"

namespace {

// Many list strings, so that the record takes several writes of the stream.
void Grow(TAlbumDef& album) {
    for (int i = 0; i < 3000; ++i)
        album.SlotList[0]->Add("grown entry " + std::to_string(i));
}

bool Store(TAlbumDef& album, const std::string& mode) {
    if (mode == "append") {
        if (!album.ReadPage(1))
            return false;
        Grow(album);
        return album.StorePage(album.PageCount + 1);
    }
    if (!album.ReadPage(album.PageCount))
        return false;
    Grow(album);
    return album.StorePage(album.PageCount);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    TAlbumDef album;
    if (!album.OpenAlbum(argv[1]) || !Store(album, argv[2]))
        return 1;
    std::puts("stored");
    return 0;
}
