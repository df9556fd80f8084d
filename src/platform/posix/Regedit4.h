// The REGEDIT4 text format, the one regedit imports and exports, and the keys
// it holds:
//
//     REGEDIT4
//
//     [HKEY_LOCAL_MACHINE\path\of\key]
//     "Text"="C:\\with \"escapes\""
//     "Number"=dword:0000002a
//     "Other"=hex(7):41,00,00,00
//     @="the key's default value"
//
// A REG_SZ is written in quotes when its data is one text and its zero, and
// the text holds no line break; a REG_DWORD of four bytes as dword:; anything
// else as hex: (REG_BINARY) or hex(N): with the type N in hex digits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RegValue {
    std::string Name; // empty for the key's default value, written @
    std::uint32_t Type = 0;
    std::string Data; // the value's bytes as the registry holds them

    bool operator==(const RegValue& other) const {
        return Name == other.Name && Type == other.Type && Data == other.Data;
    }
};

struct RegKey {
    std::string Path;             // from the root key's name on, e.g. "HKEY_LOCAL_MACHINE\software"
    std::vector<RegValue> Values; // in file order

    bool operator==(const RegKey& other) const { return Path == other.Path && Values == other.Values; }
};

// In file order. No two keys share a path, and no two values of a key share a
// name, letter case aside.
using RegKeys = std::vector<RegKey>;

// Reads a REGEDIT4 text. Lines may end in CR LF; blank lines and lines that
// start with ';' are passed over; hex data may go on over lines that end in
// '\'. A key or value that appears twice is one, as an import would leave it:
// the first keeps its place and the letter case of its name, and the last
// data of a value wins. False, with keys unspecified, for any text that is
// not all of this form, including regedit's deletions ([-key] and "name"=-).
bool ParseRegedit4(const std::string& text, RegKeys& keys);

// The REGEDIT4 text of the keys, each value on one line, LF line ends. Key
// paths and value names must be texts that a parse gives: no line feed, and
// a path neither empty nor beginning with '-'. Parsing the result gives the
// same keys back.
std::string WriteRegedit4(const RegKeys& keys);

// True when the names are equal, letter case aside (ASCII letters only).
bool SameName(const std::string& a, const std::string& b);

// The key of that path, letter case aside, or null.
RegKey* FindKey(RegKeys& keys, const std::string& path);

// The value of that name, letter case aside, or null.
RegValue* FindValue(RegKey& key, const std::string& name);

// Gives the value of that name, letter case aside, the type and data of this
// one, or adds this one after the key's values.
void PutValue(RegKey& key, const RegValue& value);
