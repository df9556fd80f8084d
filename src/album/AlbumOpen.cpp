// Opening an album file and learning where its pages lie.
#include <algorithm>
#include <cstring>
#include <string>

#include "AlbumFormat.h"
#include "Albumdef.h"
#include "Files.h"

using namespace AlbumFormat;

bool TAlbumDef::OpenAlbum(AnsiString Path) { return OpenAlbumIn(Path, "r+b"); }

bool TAlbumDef::OpenAlbumReadOnly(AnsiString Path) { return OpenAlbumIn(Path, "rb"); }

bool TAlbumDef::OpenAlbumIn(const AnsiString& Path, const char* mode) {
    FileVersion = 0;
    ReadOnly = std::string(mode) == "rb";
    AlbumFile = OpenFile(Path, mode);
    if (!AlbumFile) {
        ShowMessage(Path + " could not be opened!");
        return false;
    }
    RefusedFile = Path;
    AttachAlbumFile(AlbumFile);
    if (const std::uint8_t* signature = Take(SignatureLength)) {
        if (std::memcmp(signature, Signature, SignatureLength) == 0)
            FileVersion = CurrentVersion;
        else if (std::memcmp(signature, Version1Signature, SignatureLength) == 0)
            FileVersion = Version1;
    }
    if (FileVersion == 0) {
        ShowMessage(Path + " is not a valid Album!");
        std::fclose(AlbumFile);
        AttachAlbumFile(nullptr);
        return false;
    }
    FileName = Path;
    Changed = 0;
    // Until the whole index header is read, the file is not taken for an album.
    AlbumFileRefused = true;
    if (!ReadAlbumSection())
        return false;
    IndexOffset = static_cast<std::int32_t>(Reader.Position());
    if (!ReadIndexHeader())
        return false;
    CurrentPage = 0;
    DataOffset = static_cast<std::int32_t>(Reader.Position());
    AlbumFileRefused = false;
    RefusedFile.clear();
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

bool TAlbumDef::ReadIndexHeader() {
    if (!ReadInt32(PageCount))
        return false;
    PageOffsets->Clear();
    LearnedOffsets.Clear();
    LastRecordOffset = 0;
    AlbumDataOffset = IndexOffset + (FileVersion > Version1 ? Version2IndexSize : Version1IndexSize);
    if (FileVersion > Version1) {
        if (!ReadInt32(FirstPageOffset) || !ReadInt32(LastPageOffset))
            return false;
        if (PageCount != 0 && FirstPageOffset != 0)
            LearnPageOffset(FirstPageOffset);
        return true;
    }
    // The table cannot loop: every entry is taken, and one that names no
    // record fails the reading of its own page only.
    for (std::int32_t j = 0; j < Version1TableEntries; ++j) {
        std::int32_t offset = 0;
        if (!ReadInt32(offset))
            return false;
        if (j < PageCount)
            PageOffsets->Add(offset);
    }
    return true;
}

// A stream just opened, or none; every stream attached after the opening is
// one a save wrote or its backup.
void TAlbumDef::AttachAlbumFile(std::FILE* stream) {
    AlbumFile = stream;
    Reader.Attach(stream, 0);
    AlbumFileSize = stream ? FileSizeOf(stream) : 0;
    AlbumFileRefused = false;
}

// A damaged version 2 file may hold a chain that loops or leads anywhere: an
// offset already known, outside the file, or before the end of the index
// header is not a page, and ends whatever walk found it.
bool TAlbumDef::LearnPageOffset(std::int32_t offset) {
    if (offset < AlbumDataOffset || offset > AlbumFileSize - 4 || LearnedOffsets.Contains(offset))
        return false;
    NoteRecordOffset(offset);
    PageOffsets->Add(offset);
    return true;
}

void TAlbumDef::NoteRecordOffset(std::int32_t offset) {
    LearnedOffsets.Insert(offset);
    LastRecordOffset = std::max(LastRecordOffset, offset);
}

bool TAlbumDef::CompletePageIndex() {
    if (FileVersion < CurrentVersion || !AlbumFile)
        return false;
    std::int32_t offset = 0;
    if (PageOffsets->Count() == 0) {
        offset = FirstPageOffset;
        if (offset != 0 && PageOffsets->Count() < PageCount && !LearnPageOffset(offset))
            return false;
    } else {
        offset = static_cast<std::int32_t>(PageOffsets->Get(PageOffsets->Count() - 1));
    }
    // The reader's blocks grow while the chain runs forward through them. A
    // walk reads no page, so what it reads is not counted as page bytes.
    TAlbumFileReader& reader = Reading();
    while (offset != 0) {
        reader.Seek(offset);
        const std::uint8_t* word = reader.Take(4);
        if (!word)
            break;
        const std::int32_t next = GetInt32(word);
        if (PageOffsets->Count() >= PageCount || next == 0 || !LearnPageOffset(next) ||
            PageOffsets->Count() >= PageCount)
            break;
        offset = next;
    }
    return PageOffsets->Count() >= PageCount;
}
