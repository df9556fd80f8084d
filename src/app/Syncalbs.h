// TSyncAlbs: the installation fix-up run.
#pragma once

#include <memory>

#include "Albumdef.h"
#include "Files.h"
#include "Vcl.h"

class TSyncAlbs {
public:
    TSyncAlbs();
    ~TSyncAlbs();
    TSyncAlbs(const TSyncAlbs&) = delete;
    TSyncAlbs& operator=(const TSyncAlbs&) = delete;

    AnsiString InstallDir;
    // Owned here: FixUpAlbum deletes the previous album, the destructor the last.
    TAlbumDef* CurrentAlbum = nullptr;

    void Execute();

private:
    // The lock of CurrentAlbum's folder, held while the album is open, so
    // that another run's open never holds up this run's renames.
    std::unique_ptr<TSaveLock> AlbumLock;

    void TakeInstallDir();
    void CloseAlbum();
    bool FixUpAlbum(const AnsiString& albumPath);
    void RebasePatternFile();
    void RegisterAlbum(const AnsiString& albumPath);
};
