// TAlbumDef: its public calls, each handed to the part that serves it
// (Albumdef.h lists them), and a page stored in the album file itself.
#include "Albumdef.h"

#include <algorithm>
#include <cstring>

#include "AlbumChain.h"
#include "AlbumFields.h"
#include "AlbumFormat.h"
#include "AlbumLists.h"
#include "AlbumOpen.h"
#include "AlbumPageCodec.h"
#include "AlbumSave.h"

bool TAlbumDef::OpenAlbum(AnsiString Path) { return Opening{*this}.Open(Path, "r+b"); }

bool TAlbumDef::OpenAlbumReadOnly(AnsiString Path) { return Opening{*this}.Open(Path, "rb"); }

// A damaged page count may be the largest int32, so n - 1 is compared with it
// rather than n with PageCount + 1.
bool TAlbumDef::ReadPage(std::int32_t n) {
    Status = {};
    if (!AlbumFile || !Open.MayRead() || n < 1 || n - 1 > PageCount)
        return false;
    if (n <= PageCount)
        return Chain{*this}.ReadPage(n);
    PageCodec{*this}.Reset();
    if (!StorePage(n))
        return false;
    CurrentPage = n;
    return true;
}

bool TAlbumDef::CompletePageIndex() {
    Status = {};
    return Chain{*this}.Complete();
}

// A page that cannot be written is refused before a save or a conversion
// changes the file.
bool TAlbumDef::StorePage(std::int32_t n) {
    Status = {};
    if (!Open.MayStore() || !AlbumFile || n < 1 || n - 1 > PageCount || !PageCodec{*this}.Fits())
        return false;
    if (n > PageCount && FileVersion != CurrentVersion)
        return Save{*this}.ConvertBeforeNewPage() && StoreInPlace(n);
    if (n < PageCount || FileVersion != CurrentVersion)
        return SaveAlbum(FileName, FileName);
    return StoreInPlace(n);
}

// A record appended to the album file is read back at once: the reader's
// bounds follow the file as it grows.
bool TAlbumDef::WritePage(std::int32_t n, std::FILE* Stream) {
    Status = {};
    if (Stream == AlbumFile && !Open.MayWriteAlbumFile())
        return false;
    TAlbumFileWriter& out = FieldWriter{*this}.For(Stream);
    const bool written = Chain{*this}.WritePage(n, out, NextRecord::AsIndexed);
    if (Stream == AlbumFile)
        AlbumFileSize = std::max(AlbumFileSize, InPlaceWriter.Position());
    return written || PageNotWritten(n, out, Stream);
}

bool TAlbumDef::SaveAlbum(AnsiString OpenPath, AnsiString TargetPath) {
    Status = {};
    return Save{*this}.Run(OpenPath, TargetPath);
}

std::int64_t TAlbumDef::AlbumFilePosition() const {
    if (Reader.Stream() == AlbumFile)
        return Reader.Position();
    return AlbumFile ? std::ftell(AlbumFile) : 0;
}

bool TAlbumDef::ReadCountedString(AnsiString& Dest) {
    Status = {};
    return FieldReader{*this}.Text(Dest);
}

bool TAlbumDef::WriteCountedString(const AnsiString& Text, std::FILE* Stream) {
    Status = {};
    return FieldWriter::Text(Text, FieldWriter{*this}.For(Stream));
}

// A new page is appended. The last page is rewritten at its own offset when
// its record is the last in the file, where it may grow; otherwise it would
// overwrite the record after it, so it moves to the end of the file instead.
bool TAlbumDef::StoreInPlace(std::int32_t n) {
    const TList& offsets = *PageOffsets;
    if (n <= PageCount && offsets.Count() < n)
        return false;
    const bool atEnd = n > PageCount || PageIndex.RecordFollows(static_cast<std::int32_t>(offsets.Get(n - 1)));
    TAlbumFileWriter& out = FieldWriter{*this}.For(AlbumFile);
    if (!(atEnd ? out.SeekEnd() : out.Seek(offsets.Get(n - 1))))
        return PageNotWritten(n, out, AlbumFile);
    // The page counts as stored only once it has reached the file. The flush
    // comes after a failed write too, before the reader seeks and reads.
    const bool written = WritePage(n, AlbumFile);
    return (out.Commit() || PageNotWritten(n, out, AlbumFile)) && written;
}

// The writer's first failed call is told, the album file named where it
// was that stream; answers false.
bool TAlbumDef::PageNotWritten(std::int32_t n, const TAlbumFileWriter& out, std::FILE* stream) {
    Status.What = TAlbumStatus::Failure::PageNotWritten;
    Status.Offset = -1;
    Status.Value = n;
    if (out.WriteFailed())
        Status.CallFailed(TAlbumStatus::Call::Write, stream == AlbumFile ? FileName : AnsiString(), out.WriteError());
    return false;
}

std::int32_t TAlbumDef::MaskToValue(const AnsiString& Mask) const { return MaskTextValue(Mask); }

AnsiString TAlbumDef::ValueToMask(std::int32_t Value) { return MaskTextOf(Value); }

TAlbumDef::TAlbumDef() : AlbumList(new TStringList), PageOffsets(new TList), PageIndex(*PageOffsets) {
    PageStyle = DefaultPageStyle;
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
