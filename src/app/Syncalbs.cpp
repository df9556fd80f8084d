#include "Syncalbs.h"

#include <cstring>

#include "Winapi.h"

TSyncAlbs::TSyncAlbs() = default;

TSyncAlbs::~TSyncAlbs() {
    delete CurrentAlbum;
    CurrentAlbum = nullptr;
}

// Everything after the first '/' of the command line, untouched.
void TSyncAlbs::TakeInstallDir() {
    const char* slash = std::strchr(GetCommandLineA(), '/');
    if (slash)
        InstallDir += slash + 1;
}

void TSyncAlbs::Execute() {
    TakeInstallDir();
    if (InstallDir.empty() || !DirectoryExists(InstallDir)) {
        ShowMessage("Install Directory not determined  -  Bye!");
        return;
    }
    // The sample albums follow from here.
}
