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
    using Call = TAlbumStatus::Call;
    if (!SaveCall(Status, Call::Remove, Path, [&] { return RemoveLeftover(Path); }))
        return false;
    Made = SaveCall(Status, Call::Create, Path, [&] { return (Stream = CreateNewFile(Path)) != nullptr; });
    return Made;
}

// Buffered bytes that cannot be written show up only here.
bool TNewFile::Finish(TAlbumFileWriter& writer) {
    using Call = TAlbumStatus::Call;
    const bool flushed = SaveCall(Status, Call::Write, Path, [&] { return writer.Flush(); }) &&
                         SaveCall(Status, Call::Flush, Path, [&] { return FlushToDisk(Stream); });
    const bool closed = SaveCall(Status, Call::Close, Path, [&] { return std::fclose(Stream) == 0; });
    Stream = nullptr;
    return flushed && closed;
}

void TNewFile::WriterFailed(const TAlbumFileWriter& writer) {
    if (writer.WriteFailed())
        Status.CallFailed(TAlbumStatus::Call::Write, Path, writer.WriteError());
}

bool TNewFile::CommitOver(const AnsiString& target) {
    using Call = TAlbumStatus::Call;
    if (!SaveCall(Status, Call::FlushFolder, target, [&] { return FlushFolderOf(target); }) ||
        !SaveCall(Status, Call::Rename, Path, [&] { return RenameOver(Path, target); }))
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
    using Call = TAlbumStatus::Call;
    Made = SaveCall(Status, Call::Rename, album, [&] { return CanBeRenamed(album); }) &&
           SaveCall(Status, Call::Remove, Path, [&] { return RemoveLeftover(Path); }) &&
           SaveCall(Status, Call::Link, Path, [&] { return LinkFile(album, Path); });
    return Made;
}

bool TBackupName::PlaceAt(const AnsiString& backup) {
    Placed = SaveCall(Status, TAlbumStatus::Call::Rename, Path, [&] { return RenameOver(Path, backup); });
    return Placed;
}
