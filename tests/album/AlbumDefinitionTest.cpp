/*
 * Pins down both ends of an album object's life: the values it holds straight after construction,
 * and what its destructor does with the streams it was given. The first test needs no file. The
 * second puts open streams and heap objects into the album's public fields, deletes the album and
 * then reads the files back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Albumdef.h"
#include "Files.h"
#include "TempDir.h"

TEST(AlbumDefinition, NewAlbumHoldsEveryDefault) {
    TAlbumDef album;
    EXPECT_EQ(album.FileName, "");
    EXPECT_EQ(album.Changed, 0);
    // The joined text is empty only if all four are, just as the combined bytes below are zero
    // only if each one is.
    EXPECT_EQ(album.AlbumText1 + album.AlbumText2 + album.AlbumText3 + album.AlbumText4, "");
    EXPECT_EQ(album.AlbumByte1 | album.AlbumByte2 | album.AlbumByte3 | album.AlbumByte4, 0);
    EXPECT_EQ(album.AlbumListCount, 0);
    // The album's own list exists from the start, though empty, whereas the list of each slot
    // stays null.
    ASSERT_NE(album.AlbumList, nullptr);
    EXPECT_EQ(album.AlbumList->GetCount(), 0);
    EXPECT_EQ(album.AlbumStyle, 'L');
    EXPECT_EQ(album.AlbumFolder, "");
    EXPECT_EQ(album.DefaultSlotMask, 0);
    EXPECT_EQ(album.DefaultPageStyle, 'M');
    EXPECT_EQ(album.PageCount, 0);
    EXPECT_EQ(album.CurrentPage, 0);
    EXPECT_EQ(album.NextPageOffset, 0);
    EXPECT_EQ(album.SlotMask, "000000000");
    EXPECT_EQ(album.PageStyle, 'M');
    for (int s = 0; s < AlbumFormat::SlotCount; ++s) {
        for (int k = 0; k < AlbumFormat::SlotTextCount; ++k)
            EXPECT_EQ(album.SlotText[k][s], "");
        EXPECT_EQ(album.SlotListCount[s], 0);
        EXPECT_EQ(album.SlotList[s], nullptr);
        EXPECT_EQ(album.SlotImage[s], nullptr);
    }
    EXPECT_EQ(album.AlbumNumber1, 1);
    EXPECT_EQ(album.AlbumNumber2, 0);
    EXPECT_EQ(album.AlbumNumber3, 6);
    const TAlbumDef::Byte flags[] = {album.AlbumFlag1, album.AlbumFlag2, album.AlbumFlag3,
                                     album.AlbumFlag4, album.AlbumFlag5, album.AlbumFlag6};
    const TAlbumDef::Byte expectedFlags[] = {0, 0, 1, 1, 0, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(flags[i], expectedFlags[i]) << "AlbumFlag" << i + 1;
    EXPECT_EQ(album.AlbumNumber4, 0);
    EXPECT_EQ(album.PatternFile, "");
    EXPECT_EQ(album.PatternImage, nullptr);
    EXPECT_EQ(album.AlbumFile, nullptr);
    EXPECT_EQ(album.SaveFile, nullptr);
    // Compared by length because the signature's closing zero is part of it: 13 visible characters
    // and the zero make 14.
    EXPECT_EQ(std::string(album.Signature, AlbumFormat::SignatureLength), std::string("VelmoVer02.00\0", 14));
    EXPECT_EQ(album.CurrentVersion, 200);
    EXPECT_EQ(album.FileVersion, 200);
    EXPECT_EQ(album.IndexOffset, 0);
    EXPECT_EQ(album.FirstPageOffset, 0);
    EXPECT_EQ(album.LastPageOffset, 0);
    ASSERT_NE(album.PageOffsets, nullptr);
    EXPECT_EQ(album.PageOffsets->Count(), 0);
    EXPECT_EQ(album.DataOffset, 0);
}

// A stream's buffered bytes reach the file only when it is closed, so the
// file's size after destruction tells whether the album closed it.
TEST(AlbumDefinition, DestructionClosesBothStreamsAndReleasesOwnedObjects) {
    TempDir dir;
    const AnsiString albumPath = dir.Path("album.vab"), savePath = dir.Path("save.vab");
    // Created with new so that the destructor runs at the delete below, before the files are read.
    TAlbumDef* album = new TAlbumDef;
    album->AlbumFile = OpenFile(albumPath, "w+b");
    album->SaveFile = OpenFile(savePath, "w+b");
    ASSERT_NE(album->AlbumFile, nullptr);
    ASSERT_NE(album->SaveFile, nullptr);
    std::fputs("album", album->AlbumFile);
    std::fputs("saved", album->SaveFile);
    // The album takes over these objects and the test does not delete them. The assertions cover
    // only the streams, so a missed release would show up in a leak checker alone.
    album->PatternImage = new TBitmap;
    for (int s = 0; s < AlbumFormat::SlotCount; ++s) {
        album->SlotList[s] = new TStringList;
        album->SlotImage[s] = new TBitmap;
    }
    delete album;
    EXPECT_EQ(dir.Read("album.vab"), "album");
    EXPECT_EQ(dir.Read("save.vab"), "saved");
}
