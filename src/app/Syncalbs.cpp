#include "Syncalbs.h"

#include <cstring>

#include "FullPath.h"
#include "MomentaryHold.h"
#include "Registry.h"
#include "Winapi.h"

TSyncAlbs::TSyncAlbs() = default;

TSyncAlbs::~TSyncAlbs() { CloseAlbum(); }

// The album is closed before its folder's lock is let go.
void TSyncAlbs::CloseAlbum() {
    delete CurrentAlbum;
    CurrentAlbum = nullptr;
    AlbumLock.reset();
}

// Everything after the first '/' of the command line, untouched.
void TSyncAlbs::TakeInstallDir() {
    const char* slash = std::strchr(GetCommandLineA(), '/');
    if (slash)
        InstallDir += slash + 1;
}

void TSyncAlbs::Execute() {
    TakeInstallDir();
    // A relative folder would name no file for the programs that read the registry.
    if (!IsFullPath(InstallDir) || !DirectoryExists(InstallDir)) {
        ShowMessage("Install Directory not determined  -  Bye!");
        return;
    }
    AnsiString albumPath = InstallDir + "\\VelSamp.vab";
    if (!FileExists(albumPath)) {
        ShowMessage("VelSamp.vab not found!  -  Bye!");
        return;
    }
    if (!FixUpAlbum(albumPath))
        return;
    RegisterAlbum(albumPath);
    albumPath = InstallDir + "\\AniColor.vab";
    if (FileExists(albumPath))
        FixUpAlbum(albumPath);
}

// Opens the album, points it into the install directory and saves it in
// place; false when it cannot be opened. A failed save has shown its own
// message and does not stop the run.
bool TSyncAlbs::FixUpAlbum(const AnsiString& albumPath) {
    CloseAlbum();
    // The save takes the same lock again, at once, or fails at once where
    // another run kept it from this one for ten seconds.
    AlbumLock = std::make_unique<TSaveLock>(albumPath);
    CurrentAlbum = new TAlbumDef;
    // The open and the save wait for other programs' holds from one allowance.
    const THoldAllowance holds;
    if (!CurrentAlbum->OpenAlbum(albumPath)) {
        ShowMessage(albumPath + " Album Load failure!");
        return false;
    }
    CurrentAlbum->AlbumFolder = InstallDir + "\\VelSamp";
    RebasePatternFile();
    CurrentAlbum->SaveAlbum(albumPath, albumPath);
    return true;
}

// A pattern file that is missing where the album says is looked for under
// the same name in the install directory's "Patterns" folder.
void TSyncAlbs::RebasePatternFile() {
    AnsiString& patternFile = CurrentAlbum->PatternFile;
    if (patternFile.empty() || FileExists(patternFile))
        return;
    patternFile = InstallDir + "\\Patterns\\" + ExtractFileName(patternFile);
    if (!FileExists(patternFile))
        patternFile.clear();
}

// A key that cannot be opened or created is skipped without a word; a value
// that cannot be written ends its key's block with the registry's message.
void TSyncAlbs::RegisterAlbum(const AnsiString& albumPath) {
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    try {
        if (registry.OpenKey("\\software\\Quorix\\Velmo", true)) {
            registry.WriteBool("AutoOpen", true);
            registry.WriteString("AutoAlbum", albumPath);
            registry.CloseKey();
        }
    } catch (const ERegistryException& e) {
        ShowMessage(e.Message);
    }
    try {
        if (registry.OpenKey("\\software\\Quorix\\Tervane", true)) {
            registry.WriteString("VelmFile", albumPath);
            if (registry.ValueExists("BkgPFile"))
                registry.DeleteValue("BkgPFile");
            if (registry.ValueExists("VelSSCfg"))
                registry.DeleteValue("VelSSCfg");
            registry.CloseKey();
        }
    } catch (const ERegistryException& e) {
        ShowMessage(e.Message);
    }
}
