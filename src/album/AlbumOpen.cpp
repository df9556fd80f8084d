// Opening an album file and learning where its pages lie.
#include <algorithm>
#include <string>

#include "AlbumFormat.h"
#include "Albumdef.h"
#include "Files.h"

using namespace AlbumFormat;

bool TAlbumDef::OpenAlbum(AnsiString Path) { return OpenAlbumIn(Path, "r+b"); }

bool TAlbumDef::OpenAlbumReadOnly(AnsiString Path) { return OpenAlbumIn(Path, "rb"); }

bool TAlbumDef::OpenAlbumIn(const AnsiString& Path, const char* mode) {
    FileVersion = 0;
    Open.Begin(std::string(mode) == "rb");
    AlbumFile = OpenFile(Path, mode);
    if (!AlbumFile) {
        ShowMessage(Path + " could not be opened!");
        return false;
    }
    AttachAlbumFile(AlbumFile);
    Open.Opened(Path);
    const std::uint8_t* signature = Take(SignatureLength);
    FileVersion = DecodeSignature(signature, signature ? SignatureLength : 0, Signature, CurrentVersion);
    if (FileVersion == 0) {
        ShowMessage(Path + " is not a valid Album!");
        std::fclose(AlbumFile);
        AttachAlbumFile(nullptr);
        return false;
    }
    FileName = Path;
    Changed = 0;
    // Until the whole index header is read, the file is not taken for an album.
    Open.SignatureRead();
    if (!ReadAlbumSection())
        return false;
    IndexOffset = static_cast<std::int32_t>(Reader.Position());
    if (!ReadIndexHeader())
        return false;
    const bool version2 = FileVersion > Version1;
    DataOffset = DataOffsetOf(IndexOffset, version2);
    if (version2 && PageCount != 0 && FirstPageOffset != 0)
        LearnPageOffset(FirstPageOffset);
    CurrentPage = 0;
    Open.Taken();
    return true;
}

// Reads each element of the album section into its field; one that the
// file's version does not store takes the value given for it.
struct TAlbumDef::SectionReader {
    TAlbumDef& Album;
    bool Version2;

    template <typename Field> bool Absent(Field& field, Presence presence) const {
        if (Version2 || !presence.Version2Only)
            return false;
        field = static_cast<Field>(presence.Absent);
        return true;
    }
    template <typename Field> bool Text(const char*, Field field) { return Album.ReadCountedString(field(Album)); }
    template <typename Field> bool Byte(const char*, Field field, Presence presence) {
        return Absent(field(Album), presence) || Album.ReadByte(field(Album));
    }
    template <typename Field> bool Code(const char* name, Field field, Presence presence) {
        return Byte(name, field, presence);
    }
    template <typename Field> bool Int32(const char*, Field field, Presence presence) {
        return Absent(field(Album), presence) || Album.ReadInt32(field(Album));
    }
    template <typename Count, typename List>
    bool ListCount(const char*, Count count, List list, std::int32_t& strings) {
        list(Album)->Clear();
        if (!Album.ReadListCount(count(Album)))
            return false;
        strings = count(Album);
        return true;
    }
    template <typename List> bool ListText(const char*, List list, std::int32_t) {
        AnsiString text;
        if (!Album.ReadCountedString(text))
            return false;
        list(Album)->Add(text);
        return true;
    }
};

bool TAlbumDef::ReadAlbumSection() {
    SectionReader reader{*this, FileVersion > Version1};
    return WalkAlbumSection(reader);
}

// Reads the index header's words into their fields, as far as the file
// holds them whole. The version 1 table cannot loop: every entry is taken,
// and one that names no record fails the reading of its own page only.
bool TAlbumDef::ReadIndexHeader() {
    PageIndex.Clear();
    const bool version2 = FileVersion > Version1;
    const auto size = static_cast<std::size_t>(IndexHeaderSize(version2));
    std::size_t available = 0;
    const std::uint8_t* bytes = Reading().Window(Reader.Position(), size, available);
    TIndexHeader header;
    const int words = DecodeIndexHeader(bytes, available, version2, header);
    Reader.SkipCounted(std::min(available, size));
    const auto whole = [words](int word) { return word < words; };
    if (whole(PageCountIndex))
        PageCount = header.PageCount;
    if (version2) {
        if (whole(FirstPageIndex))
            FirstPageOffset = header.FirstPageOffset;
        if (whole(LastPageIndex))
            LastPageOffset = header.LastPageOffset;
    }
    for (std::int32_t j = 0; !version2 && j < PageCount && whole(FirstTableIndex + j); ++j)
        PageOffsets->Add(header.Table[j]);
    if (words < IndexHeaderWords(version2))
        return false;
    PageIndex.Cover(AlbumFileSize, PageCount);
    return true;
}

// A stream just opened, or none; every stream attached after the opening is
// one a save wrote or its backup.
void TAlbumDef::AttachAlbumFile(std::FILE* stream) {
    AlbumFile = stream;
    Reader.Attach(stream, 0);
    AlbumFileSize = stream ? FileSizeOf(stream) : 0;
    Open.Attached(stream != nullptr);
}
