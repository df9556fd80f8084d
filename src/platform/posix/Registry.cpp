#include "../Registry.h"

#include "RegistryStore.h"

namespace {

// The longest key name that Windows accepts.
constexpr std::size_t MaxKeyNameLength = 255;

// True for a path below a root key that can name a key: names of 1 to 255
// characters without a line feed, joined by '\'. The empty path is the root
// key itself.
bool IsKeyPath(const std::string& path) {
    if (path.find('\n') != std::string::npos)
        return false;
    for (std::size_t start = 0; !path.empty();) {
        std::size_t end = path.find('\\', start);
        std::size_t length = (end == std::string::npos ? path.size() : end) - start;
        if (length == 0 || length > MaxKeyNameLength)
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

std::string FullPath(const char* rootName, const std::string& path) {
    return path.empty() ? rootName : rootName + ('\\' + path);
}

// True when the key lies in the subtree of the ancestor, or is the ancestor.
bool Within(const std::string& path, const std::string& ancestor) {
    return path.size() >= ancestor.size() && SameName(path.substr(0, ancestor.size()), ancestor) &&
           (path.size() == ancestor.size() || path[ancestor.size()] == '\\');
}

// The key of that full path, created when missing with every missing key on
// its path; the root key itself needs no entry for keys below it. A new key
// follows the last key of its parent's subtree.
RegKey& MakeKey(RegKeys& keys, const std::string& path, const char* rootName) {
    if (RegKey* key = FindKey(keys, path))
        return *key;
    std::size_t slash = path.rfind('\\');
    std::string parent = slash == std::string::npos ? path : path.substr(0, slash);
    if (!SameName(parent, rootName))
        MakeKey(keys, parent, rootName);
    std::size_t position = keys.size();
    for (std::size_t i = keys.size(); i-- > 0;)
        if (Within(keys[i].Path, parent)) {
            position = i + 1;
            break;
        }
    return *keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(position), RegKey{path, {}});
}

// The key and the missing keys on its path, unless another process made them meanwhile.
bool CreateKey(const std::string& file, const std::string& fullPath, const char* rootName) {
    return ChangeRegistryFile(file, true, [&](RegKeys& keys) {
        if (FindKey(keys, fullPath))
            return false;
        MakeKey(keys, fullPath, rootName);
        return true;
    });
}

} // namespace

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
    std::string path = key.c_str();
    HKEY root = RootKey;
    if (!path.empty() && path[0] == '\\') {
        path.erase(0, 1);
    } else if (CurrentKey) {
        root = CurrentKey;
        if (!CurrentPath.empty())
            path = path.empty() ? CurrentPath : CurrentPath + '\\' + path;
    }
    CloseKey();

    const char* rootName = RootKeyName(root);
    if (!rootName || !IsKeyPath(path))
        return false;
    // A key that is there needs no change of the file, which may then be read-only.
    const std::string fullPath = FullPath(rootName, path);
    const std::string file = RegistryFileOf(root);
    RegKeys keys;
    if (!ReadRegistryFile(file, keys))
        return false;
    const bool found = path.empty() || FindKey(keys, fullPath);
    if (!found && !(canCreate && CreateKey(file, fullPath, rootName)))
        return false;
    CurrentKey = root;
    CurrentPath = path;
    return true;
}

void TRegistry::CloseKey() {
    CurrentKey = nullptr;
    CurrentPath.clear();
}

// A key that is gone from the file meanwhile is made again, its folder too.
bool TRegistry::PutData(const AnsiString& name, DWORD type, const std::string& data) {
    RegValue value{name.c_str(), type, data};
    const char* rootName = RootKeyName(CurrentKey);
    if (!rootName || value.Name.find('\n') != std::string::npos)
        return false;
    return ChangeRegistryFile(RegistryFileOf(CurrentKey), true, [&](RegKeys& keys) {
        PutValue(MakeKey(keys, FullPath(rootName, CurrentPath), rootName), value);
        return true;
    });
}

bool TRegistry::ValueExists(const AnsiString& name) {
    const char* rootName = RootKeyName(CurrentKey);
    RegKeys keys;
    if (!rootName || !ReadRegistryFile(RegistryFileOf(CurrentKey), keys))
        return false;
    RegKey* key = FindKey(keys, FullPath(rootName, CurrentPath));
    return key && FindValue(*key, name.c_str());
}

bool TRegistry::DeleteValue(const AnsiString& name) {
    const char* rootName = RootKeyName(CurrentKey);
    if (!rootName)
        return false;
    bool deleted = false;
    bool stored = ChangeRegistryFile(RegistryFileOf(CurrentKey), false, [&](RegKeys& keys) {
        RegKey* key = FindKey(keys, FullPath(rootName, CurrentPath));
        RegValue* value = key ? FindValue(*key, name.c_str()) : nullptr;
        if (value)
            key->Values.erase(key->Values.begin() + (value - key->Values.data()));
        deleted = value != nullptr;
        return deleted;
    });
    return stored && deleted;
}
