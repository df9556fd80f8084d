// Opening an album file and learning where its pages lie.
#include <algorithm>
#include <string>

#include "AlbumChain.h"
#include "AlbumFields.h"
#include "AlbumFormat.h"
#include "AlbumOpen.h"
#include "AlbumRecords.h"
#include "Albumdef.h"
#include "Files.h"

using namespace AlbumFormat;

bool TAlbumDef::Opening::Open(const AnsiString& Path, const char* mode) {
    TAlbumDef& a = Album;
    FieldReader fields{a};
    a.FileVersion = 0;
    a.Status = {};
    a.Open.Begin(std::string(mode) == "rb");
    ClearSystemError();
    a.AlbumFile = OpenFile(Path, mode);
    if (!a.AlbumFile) {
        a.Status = {TAlbumStatus::Failure::NotOpened, -1, 0, ""};
        a.Status.CallFailed(TAlbumStatus::Call::Open, Path, LastSystemError());
        ShowMessage(Path + " could not be opened!");
        return false;
    }
    fields.Attach(a.AlbumFile);
    a.Open.Opened(Path);
    const std::uint8_t* signature = fields.Bytes(SignatureLength);
    a.FileVersion = DecodeSignature(signature, signature ? SignatureLength : 0, a.Signature, a.CurrentVersion);
    if (a.FileVersion == 0) {
        NotAnAlbum(Path);
        ShowMessage(Path + " is not a valid Album!");
        std::fclose(a.AlbumFile);
        fields.Attach(nullptr);
        return false;
    }
    a.FileName = Path;
    a.Changed = 0;
    // Until the whole index header is read, the file is not taken for an album.
    a.Open.SignatureRead();
    if (!ReadAlbumSection())
        return false;
    a.IndexOffset = static_cast<std::int32_t>(a.Reader.Position());
    if (!ReadIndexHeader())
        return false;
    const bool version2 = a.FileVersion > Version1;
    a.DataOffset = DataOffsetOf(a.IndexOffset, version2);
    if (version2 && a.PageCount != 0 && a.FirstPageOffset != 0)
        Chain{a}.Learn(a.FirstPageOffset);
    a.CurrentPage = 0;
    a.Open.Taken();
    return true;
}

// A signature that is neither version's, or that a failed read kept back.
void TAlbumDef::Opening::NotAnAlbum(const AnsiString& Path) {
    TAlbumDef& a = Album;
    a.Status = {TAlbumStatus::Failure::NotAnAlbum, 0, 0, Path};
    if (a.Reader.ReadError() != 0)
        a.Status.CallFailed(TAlbumStatus::Call::Read, Path, a.Reader.ReadError());
}

// Each element of the album section into its field; one that the file's
// version does not store takes the value given for it.
bool TAlbumDef::Opening::ReadAlbumSection() {
    FieldReader fields{Album};
    TSectionFields<TAlbumDef> into{Album};
    return DecodeAlbumSection(fields, into, Album.FileVersion > Version1);
}

// Reads the index header's words into their fields, as far as the file
// holds them whole. The version 1 table cannot loop: every entry is taken,
// and one that names no record fails the reading of its own page only.
bool TAlbumDef::Opening::ReadIndexHeader() {
    TAlbumDef& a = Album;
    a.PageIndex.Clear();
    const bool version2 = a.FileVersion > Version1;
    const auto size = static_cast<std::size_t>(IndexHeaderSize(version2));
    std::size_t available = 0;
    const std::uint8_t* bytes = a.Reading().Window(a.Reader.Position(), size, available);
    TIndexHeader header;
    const int words = DecodeIndexHeader(bytes, available, version2, header);
    a.Reader.SkipCounted(std::min(available, size));
    const auto whole = [words](int word) { return word < words; };
    if (whole(PageCountIndex))
        a.PageCount = header.PageCount;
    if (version2) {
        if (whole(FirstPageIndex))
            a.FirstPageOffset = header.FirstPageOffset;
        if (whole(LastPageIndex))
            a.LastPageOffset = header.LastPageOffset;
    }
    for (std::int32_t j = 0; !version2 && j < a.PageCount && whole(FirstTableIndex + j); ++j)
        a.PageOffsets->Add(header.Table[j]);
    if (words < IndexHeaderWords(version2))
        return FieldReader{a}.Ended(a.IndexOffset + IndexWordOffset(words));
    a.PageIndex.Cover(a.AlbumFileSize, a.PageCount);
    return true;
}
