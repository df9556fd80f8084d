#include "../Entry.h"
#include "../DllSearch.h"
#include "../Winapi.h"

// The arguments are ignored: the run reads the whole command line itself.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    LoadDllsFromSystemFolderOnly();
    return AlbufixMain();
}
