// The class library's registry object. On Windows it works on the real
// registry; elsewhere the posix backend keeps each root key in a REGEDIT4
// text file (see posix/RegistryStore.h).
#pragma once

#include <cstdint>
#include <string>

#include "Vcl.h"
#include "Winapi.h"

#ifndef _WIN32
// The registry's names from <windows.h>, with the values Windows gives them,
// so that code using the registry compiles unchanged on both systems.
struct RegistryKeyHandle;
using HKEY = RegistryKeyHandle*;
using REGSAM = DWORD;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u});

constexpr REGSAM KEY_ALL_ACCESS = 0xF003Fu;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;
#endif

// Raised by WriteBool and WriteString when a value cannot be written.
class ERegistryException : public Exception {
public:
    explicit ERegistryException(const AnsiString& message) : Exception(message) {}
};

// One open key at a time below a root key. Key and value names are taken up
// to their first zero byte, as the system's calls read them.
class TRegistry {
public:
    TRegistry() = default;
    // Closes the open key.
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // The root key that OpenKey starts from.
    HKEY RootKey = HKEY_CURRENT_USER;
    // The rights every key is opened and created with.
    static constexpr REGSAM Access = KEY_ALL_ACCESS;

    // Opens the key, first closing the one that is open; when canCreate, a
    // missing key is created (non-volatile), with the keys on its path. A key
    // with a leading '\' is taken from RootKey, any other from the open key
    // (or from RootKey when none is open). Answers whether the key is open
    // now; raises nothing.
    bool OpenKey(const AnsiString& key, bool canCreate);
    // Closes the open key, if any.
    void CloseKey();

    // Stores a REG_DWORD of 1 or 0 in the open key, replacing any value of
    // that name; raises ERegistryException when it cannot.
    void WriteBool(const AnsiString& name, bool value);
    // Stores a REG_SZ of the text and its terminating zero (length + 1 bytes)
    // in the open key, replacing any value of that name; raises
    // ERegistryException when it cannot.
    void WriteString(const AnsiString& name, const AnsiString& text);
    // True when the open key holds a value of that name.
    bool ValueExists(const AnsiString& name);
    // Deletes the value from the open key; true when it was there and is gone.
    bool DeleteValue(const AnsiString& name);

private:
    // The open key, null when none. The posix backend holds the root key
    // here and the path below it in CurrentPath.
    HKEY CurrentKey = nullptr;
    AnsiString CurrentPath;

    // Stores the value's type and bytes in the open key; false when it cannot.
    bool PutData(const AnsiString& name, DWORD type, const std::string& data);
    void WriteData(const AnsiString& name, DWORD type, const std::string& data);
};

inline TRegistry::~TRegistry() { CloseKey(); }

inline void TRegistry::WriteData(const AnsiString& name, DWORD type, const std::string& data) {
    if (!PutData(name, type, data))
        throw ERegistryException("Failed to set data for '" + name + "'");
}

// A REG_DWORD is four bytes, least significant first.
inline void TRegistry::WriteBool(const AnsiString& name, bool value) {
    WriteData(name, REG_DWORD, std::string(value ? "\1\0\0\0" : "\0\0\0\0", 4));
}

inline void TRegistry::WriteString(const AnsiString& name, const AnsiString& text) {
    WriteData(name, REG_SZ, text + '\0');
}
