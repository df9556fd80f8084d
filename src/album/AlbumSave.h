// The save: the whole album written anew in the current version, in place
// with a backup file or to another path. A save that fails leaves the album
// as it was, on disk and in memory.
#pragma once

#include <cstdint>

#include "AlbumSaveSteps.h"
#include "Albumdef.h"

struct TAlbumDef::Save {
    TAlbumDef& Album;

    bool Run(const AnsiString& OpenPath, const AnsiString& TargetPath);
    // A new page of an album in an older version: the album is converted first.
    bool ConvertBeforeNewPage();

private:
    // A private copy of the current page, lists and pictures included.
    struct PageSnapshot;
    // A record of AlbumFile copied as it lies (AlbumRecordCopy.h).
    struct RecordCopy;
    struct IndexState;
    struct SectionWriter;

    static AnsiString BackupNameOf(const AnsiString& path);
    bool Refused(const AnsiString& OpenPath, const AnsiString& TargetPath, bool inPlace) const;
    TSaveResult SaveInPlace(const AnsiString& path, const PageSnapshot& snapshot);
    TSaveResult SaveToAnotherPath(const AnsiString& path, const PageSnapshot& snapshot);
    TSaveResult FlushedAt(const AnsiString& path);
    bool WriteWhole(TNewFile& file, const PageSnapshot& snapshot);
    bool WritePages(const PageSnapshot& snapshot);
    bool WriteAlbumSection();
    bool WriteIndexHeader();
    bool CopyPages(const PageSnapshot& snapshot);
    bool CopyPage(std::int32_t i, const PageSnapshot& snapshot, std::int32_t lastRead, std::int64_t readBudget);
    bool Adopt(const AnsiString& TargetPath);
    void Failed(TAlbumStatus::Failure failure);
    void Undo(const AnsiString& OpenPath, bool inPlace, const IndexState& before, const PageSnapshot& snapshot);
};
