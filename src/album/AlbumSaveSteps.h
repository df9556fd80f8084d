// The steps of a save in place that make files, each an object that undoes
// itself: what it made is removed unless the step that puts it in place ran.
// So a save that fails on the way leaves only what lay there before, whatever
// step it stopped at, an exception included.
#pragma once

#include <cstdio>

#include "AlbumFileWriter.h"
#include "AlbumStatus.h"
#include "Files.h"
#include "Vcl.h"

// Beside the album and its backup (or beside any file made as a save makes
// its new file), the names of their next versions.
constexpr const char* NewFileSuffix = ".new";

// What a save came to.
enum class TSaveResult {
    // The new album is at its name.
    Saved,
    // It is, but the folder's flush after the rename failed: the name may not last.
    SavedUnflushed,
    // The album is as it was: " Album Save failure!".
    Failed,
    // The same, stopped at the backup's name: "Album Backup failure!".
    BackupFailed,
};

// Each step tells status the first of its file calls that fails.

// The file that a save writes whole before anything names it the album,
// through the album's SaveFile: removed unless committed or kept.
class TNewFile {
public:
    TNewFile(std::FILE*& stream, AnsiString path, TAlbumStatus& status)
        : Stream(stream), Path(std::move(path)), Status(status) {}
    ~TNewFile();
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    // Beside the album or the save's other target: what a killed save left at the name is removed, and
    // the file made where nothing at all lies, never through a link.
    bool Make();
    // Its finish: what the writer holds written, flushed to the disk and closed.
    bool Finish(TAlbumFileWriter& writer);
    // A write of the writer's that failed, told as this file's.
    void WriterFailed(const TAlbumFileWriter& writer);
    // Its commit: renamed over target once the folder is flushed, so that
    // every name made there before, the backup's, reaches the disk first.
    bool CommitOver(const AnsiString& target);

private:
    std::FILE*& Stream;
    const AnsiString Path;
    TAlbumStatus& Status;
    bool Made = false;
    bool Kept = false;
};

// A second name of the album beside its backup: a hard link, or a copy
// flushed to the disk; removed unless renamed into place.
class TBackupName {
public:
    TBackupName(AnsiString path, TAlbumStatus& status) : Path(std::move(path)), Status(status) {}
    ~TBackupName();
    TBackupName(const TBackupName&) = delete;
    TBackupName& operator=(const TBackupName&) = delete;

    // Made once no other program holds the album without sharing its
    // deletion; what a killed save left at the name is removed first: a
    // second name of the album, which Windows deletes only once the album is
    // closed.
    bool Make(const AnsiString& album);
    // Renamed over backup: only now is an older backup given up.
    bool PlaceAt(const AnsiString& backup);

private:
    const AnsiString Path;
    TAlbumStatus& Status;
    bool Made = false;
    bool Placed = false;
};

// A file call of a save: what it answers; where it fails, status is told the
// call, its file and the system's error.
template <typename Call>
bool SaveCall(TAlbumStatus& status, TAlbumStatus::Call call, const AnsiString& file, Call run) {
    ClearSystemError();
    if (run())
        return true;
    status.CallFailed(call, file, LastSystemError());
    return false;
}
