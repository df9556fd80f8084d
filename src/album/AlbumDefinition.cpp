/*
 * Sets up an album with two empty lists, the default page style and the version 2 signature; on
 * destruction closes whichever of its two streams is still open, then frees the lists and images.
 */
#include <cstring>

#include "Albumdef.h"

TAlbumDef::TAlbumDef() : AlbumList(new TStringList), PageOffsets(new TList), PageIndex(*PageOffsets) {
    PageStyle = DefaultPageStyle;
    // SignatureLength counts the closing zero byte, so the copy is a terminated string.
    std::memcpy(Signature, AlbumFormat::Version2Signature, AlbumFormat::SignatureLength);
}

TAlbumDef::~TAlbumDef() {
    if (AlbumFile) {
        std::fclose(AlbumFile);
        AlbumFile = nullptr;
    }
    if (SaveFile) {
        std::fclose(SaveFile);
        SaveFile = nullptr;
    }
    delete AlbumList;
    AlbumList = nullptr;
    delete PageOffsets;
    PageOffsets = nullptr;
    delete PatternImage;
    PatternImage = nullptr;
    for (int s = 0; s < AlbumFormat::SlotCount; ++s) {
        delete SlotList[s];
        SlotList[s] = nullptr;
        delete SlotImage[s];
        SlotImage[s] = nullptr;
    }
    // The texts are released by their own destructors, last to first.
}
