// TSyncAlbs: the installation fix-up run.
#pragma once

#include "Albumdef.h"
#include "Vcl.h"

// Fixes up albums in the directory taken from the command line and registers the first one.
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
    void TakeInstallDir();
    bool FixUpAlbum(const AnsiString& albumPath);
    void RebasePatternFile();
    void RegisterAlbum(const AnsiString& albumPath);
};
