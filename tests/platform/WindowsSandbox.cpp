// The sandbox in the system's registry: a key named after the process.
#include "RegistrySandbox.h"

namespace {

// The Win32 calls want a path without the leading backslash, so the key must begin with one. The
// pointer is valid only while the caller's string lives.
const char* Below(const AnsiString& absoluteKey) { return absoluteKey.c_str() + 1; }

} // namespace

RegistrySandbox::RegistrySandbox() {
    static int count = 0;
    // The process id keeps test programs running at once apart, the count the sandboxes within one
    // process.
    Key = "\\software\\AlbufixRegistryTest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
}

RegistrySandbox::~RegistrySandbox() {
    // Results are ignored, as a test needn't have made a key in both roots.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        RegDeleteTreeA(root, Below(Key));
}

bool RegistrySandbox::KeyExists(HKEY root, const AnsiString& key) const {
    HKEY opened;
    if (RegOpenKeyExA(root, Below(key), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

std::vector<StoredValue> RegistrySandbox::Values(HKEY root, const AnsiString& key) const {
    std::vector<StoredValue> values;
    HKEY opened;
    if (RegOpenKeyExA(root, Below(key), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; ++index) {
        char name[16384];
        // Holds the room on the way in and the name's length on the way out, so each round must
        // set it again.
        DWORD nameLength = sizeof name;
        DWORD type = 0;
        DWORD size = 0;
        if (RegEnumValueA(opened, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        StoredValue value{std::string(name, nameLength), type, std::string(size, '\0')};
        RegQueryValueExA(opened, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value.Data[0]), &size);
        value.Data.resize(size);
        values.push_back(value);
    }
    RegCloseKey(opened);
    return values;
}
