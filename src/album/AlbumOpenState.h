// What the open file is to the album, and beside it the rule of what each
// call may do with it. OpenAlbum sets it as it goes; a save that attaches
// the file it wrote, or reopens the album, makes that the album.
#pragma once

#include "Files.h"
#include "Vcl.h"

class TOpenState {
public:
    enum class Kind {
        // No file, or one that did not open as an album.
        None,
        Album,
        // Open, its signature an album's, but its album section or index
        // header could not be read: not read or written as an album.
        Refused,
    };

    // An opening begins, for reading only or not.
    void Begin(bool readOnly) { ReadOnly = readOnly; }
    // The file at path is open; until it is taken for an album, no save may
    // write over it, even once another file has been attached.
    void Opened(const AnsiString& path) {
        RefusedPath = path;
        State = Kind::None;
    }
    void SignatureRead() { State = Kind::Refused; }
    void Taken() {
        State = Kind::Album;
        RefusedPath.clear();
    }
    // A stream attached after the opening (one a save wrote, or the album
    // reopened), or none.
    void Attached(bool album) { State = album ? Kind::Album : Kind::None; }

    // ReadPage, and writing a page into any stream.
    bool MayRead() const { return State != Kind::Refused; }
    // StorePage.
    bool MayStore() const { return !ReadOnly && State != Kind::Refused; }
    // WritePage into the album file itself.
    bool MayWriteAlbumFile() const { return !ReadOnly; }
    // SaveAlbum to target.
    bool MaySaveTo(const AnsiString& target) const {
        return !ReadOnly && (RefusedPath.empty() || !SameFile(target, RefusedPath));
    }

private:
    Kind State = Kind::None;
    // Opened by OpenAlbumReadOnly: nothing may be written.
    bool ReadOnly = false;
    // The file that OpenAlbum opened and has not taken for an album.
    AnsiString RefusedPath;
};
