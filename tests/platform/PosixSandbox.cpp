// The sandbox on posix: the root keys' files in a folder of the test's own.
#include <cstdlib>

#include "RegistrySandbox.h"
#include "posix/RegistryStore.h"

namespace {

// The key as the file of its root key holds it; a key without a path when missing.
RegKey StoredKey(HKEY root, const AnsiString& key) {
    RegKeys keys;
    ReadRegistryFile(RegistryFileOf(root), keys);
    RegKey* known = FindKey(keys, RootKeyName(root) + key);
    return known ? *known : RegKey{};
}

} // namespace

RegistrySandbox::RegistrySandbox() : Key("\\software\\AlbufixRegistryTest") {
    setenv("ALBUFIX_REGISTRY", Files.Path("HKEY_LOCAL_MACHINE.reg").c_str(), 1);
    setenv("ALBUFIX_REGISTRY_HKCU", Files.Path("HKEY_CURRENT_USER.reg").c_str(), 1);
}

RegistrySandbox::~RegistrySandbox() {
    unsetenv("ALBUFIX_REGISTRY");
    unsetenv("ALBUFIX_REGISTRY_HKCU");
}

bool RegistrySandbox::KeyExists(HKEY root, const AnsiString& key) const { return !StoredKey(root, key).Path.empty(); }

std::vector<StoredValue> RegistrySandbox::Values(HKEY root, const AnsiString& key) const {
    std::vector<StoredValue> values;
    for (const RegValue& value : StoredKey(root, key).Values)
        values.push_back({value.Name, value.Type, value.Data});
    return values;
}
