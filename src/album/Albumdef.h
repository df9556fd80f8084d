// TAlbumDef: one open album. It holds the album's own properties, exactly one
// page (the current page), the two streams and the index of page offsets;
// privately, the parts that serve them and what they keep.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "AlbumFileReader.h"
#include "AlbumFileWriter.h"
#include "AlbumFormat.h"
#include "AlbumOpenState.h"
#include "AlbumPageIndex.h"
#include "AlbumStatus.h"
#include "Vcl.h"

class TAlbumDef {
public:
    // The type of the album's byte fields: one byte, copied unchanged.
    using Byte = std::uint8_t;

    TAlbumDef();
    ~TAlbumDef();
    TAlbumDef(const TAlbumDef&) = delete;
    TAlbumDef& operator=(const TAlbumDef&) = delete;

    // The open file
    AnsiString FileName;
    Byte Changed = 0;

    // Album properties, first group
    AnsiString AlbumText1;
    AnsiString AlbumText2;
    Byte AlbumByte1 = 0;
    AnsiString AlbumText3;
    AnsiString AlbumText4;
    std::int32_t AlbumListCount = 0;
    TStringList* AlbumList = nullptr;
    Byte AlbumStyle = 'L';
    AnsiString AlbumFolder;
    std::int32_t DefaultSlotMask = 0;
    Byte DefaultPageStyle = 'M';
    Byte AlbumByte2 = 0;
    Byte AlbumByte3 = 0;
    Byte AlbumByte4 = 0;

    // The current page
    std::int32_t PageCount = 0;
    std::int32_t CurrentPage = 0;
    std::int32_t NextPageOffset = 0;
    AnsiString SlotMask = "000000000";
    Byte PageStyle = 'M';
    AnsiString SlotText[AlbumFormat::SlotTextCount][AlbumFormat::SlotCount];
    std::int32_t SlotListCount[AlbumFormat::SlotCount] = {};
    TStringList* SlotList[AlbumFormat::SlotCount] = {};
    TBitmap* SlotImage[AlbumFormat::SlotCount] = {};

    // Album properties, second group
    std::int32_t AlbumNumber1 = 1;
    std::int32_t AlbumNumber2 = 0;
    std::int32_t AlbumNumber3 = 6;
    Byte AlbumFlag1 = 0;
    Byte AlbumFlag2 = 0;
    Byte AlbumFlag3 = 1;
    Byte AlbumFlag4 = 1;
    Byte AlbumFlag5 = 0;
    Byte AlbumFlag6 = 1;
    std::int32_t AlbumNumber4 = 0;
    AnsiString PatternFile;
    TBitmap* PatternImage = nullptr;

    // Files and versions
    std::FILE* AlbumFile = nullptr;
    std::FILE* SaveFile = nullptr;
    char Signature[AlbumFormat::SignatureLength];
    std::int32_t CurrentVersion = AlbumFormat::Version2;
    std::int32_t FileVersion = AlbumFormat::Version2;

    // The page index
    std::int32_t IndexOffset = 0;
    std::int32_t FirstPageOffset = 0;
    std::int32_t LastPageOffset = 0;
    TList* PageOffsets = nullptr;
    std::int32_t DataOffset = 0;

    // Opening and the page index
    bool OpenAlbum(AnsiString Path);
    // Opens the album for reading only ("rb"): it may be read-only itself,
    // and every write on it (StorePage, WritePage on AlbumFile, SaveAlbum)
    // answers false, so reading the page after the last adds none.
    bool OpenAlbumReadOnly(AnsiString Path);
    bool CompletePageIndex();

    // Pages
    bool ReadPage(std::int32_t n);
    bool StorePage(std::int32_t n);
    bool WritePage(std::int32_t n, std::FILE* Stream);

    // Saving
    bool SaveAlbum(AnsiString OpenPath, AnsiString TargetPath);

    // Field codecs
    bool ReadCountedString(AnsiString& Dest);
    bool WriteCountedString(const AnsiString& Text, std::FILE* Stream);
    std::int32_t MaskToValue(const AnsiString& Mask) const;
    AnsiString ValueToMask(std::int32_t Value);

    // Where the store reads AlbumFile next: it reads in blocks, so the
    // stream itself mostly stands further on.
    std::int64_t AlbumFilePosition() const;

    // What the last call that failed came to, and where: the offset, the
    // file, the file call and its system error, as far as they are known; a
    // call that succeeds, or is refused before it reads or writes, leaves
    // none. The one addition to what the album application knows.
    const TAlbumStatus& LastStatus() const { return Status; }

private:
    // The parts, each a view of the album that works on its fields, in files
    // of its own:
    // the field reader and writer (AlbumFields.h): AlbumFile's fields through
    // the reader's blocks, every byte read counted; counted strings into the
    // writer of any stream, refusing what no reader would take;
    struct FieldReader;
    struct FieldWriter;
    // opening (AlbumOpen.cpp): the signature, the album section and the index
    // header read into the fields;
    struct Opening;
    // the page record's codec (AlbumPageCodec.h): a record read into the
    // current-page fields, and the current page laid out as the record written;
    struct PageCodec;
    // the chain and index (AlbumChain.h): where the pages lie, learned from
    // the records read, and page n read at its place, or written, placed and
    // linked into the chain, over the page codec;
    struct Chain;
    // the save (AlbumSave.h): the whole album written anew, in place with a
    // backup or to another path, as steps that undo themselves
    // (AlbumSaveSteps.h), its pages copied or read and written.
    struct Save;

    // Where a record's next-page offset comes from: the offset list, or,
    // when a save writes the pages one after another, the end of the record
    // itself.
    enum class NextRecord { AsIndexed, Follows };
    // Page n stored in AlbumFile itself: appended, or the last page rewritten.
    bool StoreInPlace(std::int32_t n);
    // Tells that page n did not reach stream, written through out.
    bool PageNotWritten(std::int32_t n, const TAlbumFileWriter& out, std::FILE* stream);

    // What the parts keep, held here by value: what the open file is, where
    // its pages lie, the reader of AlbumFile and the writers.
    TAlbumFileReader& Reading();
    TOpenState Open;
    TPageIndex PageIndex;
    TAlbumFileReader Reader;
    // SaveFile's, and one for any other stream, written in place.
    TAlbumFileWriter SaveWriter;
    TAlbumFileWriter InPlaceWriter;
    // The size of AlbumFile when it was opened or last written in place.
    std::int64_t AlbumFileSize = 0;
    // The page record being written, its memory kept for the next one.
    std::vector<std::uint8_t> PageRecord;
    TAlbumStatus Status;
};

// The reader follows AlbumFile wherever the stream comes from: a stream it
// has not read yet is read from where it stands. Inline, as every field
// read passes here.
inline TAlbumFileReader& TAlbumDef::Reading() {
    if (Reader.Stream() != AlbumFile)
        Reader.Attach(AlbumFile, AlbumFile ? std::ftell(AlbumFile) : 0);
    return Reader;
}
