// A registry of the test's own: a key below software of both root keys that
// nothing else uses, removed with everything below it afterwards, and a look
// at what the system's registry holds there, past TRegistry.
#pragma once

#include <string>
#include <vector>

#include "Registry.h"
#include "TempDir.h"

struct StoredValue {
    std::string Name;
    DWORD Type = 0;
    std::string Data;
};

class RegistrySandbox {
public:
    RegistrySandbox();
    ~RegistrySandbox();
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

    // The test's key, absolute ("\software\..."); it does not exist at first.
    AnsiString Key;

    bool KeyExists(HKEY root, const AnsiString& key) const;
    // The values of an absolute key, in no particular order; none when the
    // key is missing.
    std::vector<StoredValue> Values(HKEY root, const AnsiString& key) const;

private:
    // Where the posix backend's files go; unused on Windows.
    TempDir Files;
};
