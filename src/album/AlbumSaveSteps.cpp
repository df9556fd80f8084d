#include "AlbumSaveSteps.h"

#include "Files.h"

TNewFile::~TNewFile() {
    if (Stream) {
        std::fclose(Stream);
        Stream = nullptr;
    }
    if (Made && !Kept)
        RemoveLeftover(Path);
}

// The save's own names are made, never opened through what lies there.
bool TNewFile::Make() {
    if (!RemoveLeftover(Path))
        return false;
    Stream = CreateNewFile(Path);
    Made = Stream != nullptr;
    return Made;
}

// Buffered bytes that cannot be written show up only here.
bool TNewFile::Finish(TAlbumFileWriter& writer) {
    const bool flushed = writer.Flush() && FlushToDisk(Stream);
    const bool closed = std::fclose(Stream) == 0;
    Stream = nullptr;
    return flushed && closed;
}

bool TNewFile::CommitOver(const AnsiString& target) {
    if (!FlushFolderOf(target) || !RenameOver(Path, target))
        return false;
    Kept = true;
    return true;
}

TBackupName::~TBackupName() {
    if (Made && !Placed)
        RemoveLeftover(Path);
}

// Another program that holds the album without sharing its deletion would
// keep its second name from being renamed or removed: the save waits for it
// here, and gives up before that name is made.
bool TBackupName::Make(const AnsiString& album) {
    Made = CanBeRenamed(album) && RemoveLeftover(Path) && LinkFile(album, Path);
    return Made;
}

bool TBackupName::PlaceAt(const AnsiString& backup) {
    Placed = RenameOver(Path, backup);
    return Placed;
}
