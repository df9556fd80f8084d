// Opening: the signature, the album section and the index header of a file
// read into the album's fields.
#pragma once

#include "Albumdef.h"

struct TAlbumDef::Opening {
    TAlbumDef& Album;

    // The file at path, in mode, read as an album as far as its index header.
    bool Open(const AnsiString& Path, const char* mode);

private:
    void NotAnAlbum(const AnsiString& Path);
    bool ReadAlbumSection();
    bool ReadIndexHeader();
};
