// Opening an album file and learning where its pages lie.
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
    if (const std::uint8_t* signature = Take(SignatureLength))
        FileVersion = SignatureVersion(signature, Signature, CurrentVersion);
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
    bool Text(const char*, AnsiString& text) { return Album.ReadCountedString(text); }
    bool Byte(const char*, ::Byte& byte, Presence presence) { return Absent(byte, presence) || Album.ReadByte(byte); }
    bool Code(const char* name, ::Byte& code, Presence presence) { return Byte(name, code, presence); }
    bool Int32(const char*, std::int32_t& number, Presence presence) {
        return Absent(number, presence) || Album.ReadInt32(number);
    }
    bool List(const char*, std::int32_t& count, TStringList* list) {
        list->Clear();
        if (!Album.ReadListCount(count))
            return false;
        for (std::int32_t i = 0; i < count; ++i) {
            AnsiString text;
            if (!Album.ReadCountedString(text))
                return false;
            list->Add(text);
        }
        return true;
    }
};

bool TAlbumDef::ReadAlbumSection() {
    SectionReader reader{*this, FileVersion > Version1};
    return WalkAlbumSection(*this, reader);
}

// Reads each word of the index header into its field. The version 1 table
// cannot loop: every entry is taken, and one that names no record fails the
// reading of its own page only.
struct TAlbumDef::IndexReader {
    TAlbumDef& Album;

    bool Int32(const char*, std::int32_t& word) { return Album.ReadInt32(word); }
    bool TableEntry(std::int32_t j) {
        std::int32_t offset = 0;
        if (!Album.ReadInt32(offset))
            return false;
        if (j < Album.PageCount)
            Album.PageOffsets->Add(offset);
        return true;
    }
};

bool TAlbumDef::ReadIndexHeader() {
    PageIndex.Clear();
    IndexReader reader{*this};
    if (!WalkIndexHeader(*this, reader, FileVersion > Version1))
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
