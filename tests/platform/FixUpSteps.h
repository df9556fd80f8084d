// The registry steps of the installation fix-up, as the run takes them, with
// its two keys below a base key of the test's choice ("\software" for the
// real ones).
#pragma once

#include "Registry.h"

inline void RunFixUpSteps(TRegistry& registry, const AnsiString& base, const AnsiString& album) {
    if (registry.OpenKey(base + "\\Quorix\\Velmo", true)) {
        registry.WriteBool("AutoOpen", true);
        registry.WriteString("AutoAlbum", album);
        registry.CloseKey();
    }
    if (registry.OpenKey(base + "\\Quorix\\Tervane", true)) {
        registry.WriteString("VelmFile", album);
        if (registry.ValueExists("BkgPFile"))
            registry.DeleteValue("BkgPFile");
        if (registry.ValueExists("VelSSCfg"))
            registry.DeleteValue("VelSSCfg");
        registry.CloseKey();
    }
}
