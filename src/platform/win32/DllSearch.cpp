#include "../DllSearch.h"
#include "../Winapi.h"

// Looked up, as Vista and 7 without its update lack it.
void LoadDllsFromSystemFolderOnly() {
    using SetDefaultFunction = BOOL(WINAPI*)(DWORD);
    const auto setDefault = reinterpret_cast<SetDefaultFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        SetDllDirectoryW(L"");
}
