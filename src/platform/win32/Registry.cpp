/*
 * Keeps at most one registry key open in CurrentKey, which OpenKey replaces and CloseKey releases.
 * The value methods work on that handle alone and return false while it is null, so a successful
 * OpenKey has to come first.
 */
#include "../Registry.h"

// A 32-bit program: below HKEY_LOCAL_MACHINE\software, 64-bit Windows shows
// it the 32-bit view, which is the one the album application reads.
bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
    // A leading backslash makes the path start at RootKey and is itself skipped; without one, the
    // path is taken below the key now open, if there is one.
    bool absolute = !key.empty() && key[0] == '\\';
    HKEY base = !absolute && CurrentKey ? CurrentKey : RootKey;
    const char* subKey = key.c_str() + (absolute ? 1 : 0);
    HKEY opened = nullptr;
    LONG result = canCreate ? RegCreateKeyExA(base, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, Access, nullptr,
                                              &opened, nullptr)
                            : RegOpenKeyExA(base, subKey, 0, Access, &opened);
    // The old key closes only after the call above, which may have used it as its base. A failed
    // open therefore leaves no key open.
    CloseKey();
    if (result != ERROR_SUCCESS)
        return false;
    CurrentKey = opened;
    return true;
}

void TRegistry::CloseKey() {
    if (CurrentKey)
        RegCloseKey(CurrentKey);
    CurrentKey = nullptr;
}

bool TRegistry::PutData(const AnsiString& name, DWORD type, const std::string& data) {
    return CurrentKey && RegSetValueExA(CurrentKey, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                        static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const AnsiString& name) {
    return CurrentKey &&
           RegQueryValueExA(CurrentKey, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const AnsiString& name) {
    return CurrentKey && RegDeleteValueA(CurrentKey, name.c_str()) == ERROR_SUCCESS;
}
