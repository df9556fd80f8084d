/*
 * Turns REGEDIT4 text into keys and values and back. ParseRegedit4 walks the lines once: a '['
 * line chooses the current key, and a value line goes to ReadValue, which may move the shared line
 * index over continued hex data. WriteRegedit4 hands each value to AppendValue, which picks
 * quotes, dword: or hex by type and content. Readers that take pos by reference move it past what
 * they accept. Names match by ASCII letter case folding throughout, in the parser's maps as in
 * FindKey and FindValue.
 */
#include "Regedit4.h"

#include <unordered_map>

#include "../Registry.h"

namespace {

const char Header[] = "REGEDIT4";

// Whatever the process's locale, only the ASCII letters have a case.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Must fold exactly as SameName does, or the parser would keep two keys that FindKey takes for
// one.
std::string Lower(std::string name) {
    for (char& c : name)
        c = AsciiLower(c);
    return name;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Gives line.size() when only blanks are left, so callers test for that before they look at
// line[pos].
std::size_t SkipBlanks(const std::string& line, std::size_t pos) {
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    return pos;
}

bool OnlyBlanksFrom(const std::string& line, std::size_t pos) { return SkipBlanks(line, pos) == line.size(); }

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads one to maxDigits hex digits at pos.
bool ReadHex(const std::string& line, std::size_t& pos, int maxDigits, std::uint32_t& number) {
    number = 0;
    int digits = 0;
    // Digits beyond maxDigits stay for the caller, which then finds no separator or line end
    // there. Eight digits just fill 32 bits. "2a" gives 2, then 2 << 4 | 10 = 42.
    for (int d; digits < maxDigits && pos < line.size() && (d = HexDigit(line[pos])) >= 0; ++digits, ++pos)
        number = number << 4 | static_cast<std::uint32_t>(d);
    return digits > 0;
}

// True, moving pos past it, when the line goes on with the word, letter case aside.
bool ReadWord(const std::string& line, std::size_t& pos, const std::string& word) {
    // Near the end of the line substr gives a shorter piece, which SameName refuses by its length.
    // pos may equal the line's length but not pass it, or substr throws.
    if (!SameName(line.substr(pos, word.size()), word))
        return false;
    pos += word.size();
    return true;
}

// Reads a quoted text whose opening quote is at pos; inside, '\' escapes '\' and '"'.
bool ReadQuoted(const std::string& line, std::size_t& pos, std::string& text) {
    if (pos >= line.size() || line[pos] != '"')
        return false;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\') {
            // A '\' before any other character, or at the end of the line, makes the text invalid.
            if (++pos == line.size() || (line[pos] != '\\' && line[pos] != '"'))
                return false;
            c = line[pos];
        }
        text += c;
    }
    // The line ended before the closing quote; quoted texts do not go on over lines.
    return false;
}

// Reads comma-separated hex bytes; a '\' that ends a line carries the list
// on to the next line.
bool ReadHexBytes(const std::vector<std::string>& lines, std::size_t& index, std::size_t pos, std::string& data) {
    for (;;) {
        // Taken anew in each round, since a continuation moves index to another line.
        const std::string& line = lines[index];
        pos = SkipBlanks(line, pos);
        // An empty list is valid: "hex:" gives a value of no bytes.
        if (pos == line.size())
            return true;
        if (line[pos] == '\\' && OnlyBlanksFrom(line, pos + 1)) {
            // index stays on the last line used, so the parser's loop goes on with the one after
            // it. A '\' on the last line of the text has nothing to continue with and fails.
            if (++index == lines.size())
                return false;
            pos = 0;
            continue;
        }
        std::uint32_t byte;
        if (!ReadHex(line, pos, 2, byte))
            return false;
        data += static_cast<char>(byte);
        pos = SkipBlanks(line, pos);
        if (pos == line.size())
            return true;
        // After a byte only a comma or the line's end will do, so a continuing '\' must follow a
        // comma.
        if (line[pos] != ',')
            return false;
        ++pos;
    }
}

// Reads the value on lines[index] from pos on, and any lines it goes on over.
bool ReadValue(const std::vector<std::string>& lines, std::size_t& index, std::size_t pos, RegValue& value) {
    const std::string& line = lines[index];
    // The caller has skipped the blanks and found a character at pos. '@' leaves the name empty,
    // which stands for the default value.
    if (line[pos] == '@')
        ++pos;
    else if (!ReadQuoted(line, pos, value.Name))
        return false;
    pos = SkipBlanks(line, pos);
    if (pos == line.size() || line[pos] != '=')
        return false;
    pos = SkipBlanks(line, pos + 1);

    if (pos < line.size() && line[pos] == '"') {
        if (!ReadQuoted(line, pos, value.Data))
            return false;
        value.Type = REG_SZ;
        // The registry's bytes of a REG_SZ include the closing zero, which the quoted form leaves
        // out.
        value.Data += '\0';
        return OnlyBlanksFrom(line, pos);
    }
    if (ReadWord(line, pos, "dword:")) {
        std::uint32_t number;
        if (!ReadHex(line, pos, 8, number))
            return false;
        value.Type = REG_DWORD;
        // Least significant byte first: dword:0000002a becomes the bytes 2a 00 00 00.
        for (int i = 0; i < 4; ++i)
            value.Data += static_cast<char>(number >> 8 * i & 0xFF);
        return OnlyBlanksFrom(line, pos);
    }
    if (!ReadWord(line, pos, "hex"))
        return false;
    value.Type = REG_BINARY;
    // A type in brackets replaces REG_BINARY: "hex(7):" gives type 7, plain "hex:" keeps 3.
    if (ReadWord(line, pos, "(")) {
        if (!ReadHex(line, pos, 8, value.Type) || !ReadWord(line, pos, ")"))
            return false;
    }
    return ReadWord(line, pos, ":") && ReadHexBytes(lines, index, pos, value.Data);
}

// Reads "[path]" at pos.
bool ReadKeyPath(const std::string& line, std::size_t pos, std::string& path) {
    // The last ']' closes the path, so "[a]b]" names the key "a]b".
    std::size_t close = line.rfind(']');
    if (close == std::string::npos || close <= pos || !OnlyBlanksFrom(line, close + 1))
        return false;
    path = line.substr(pos + 1, close - pos - 1);
    return !path.empty() && path[0] != '-';
}

// Even an empty text gives one empty line, so the parser can look at lines[0] untested. A final
// line feed gives an empty last line, which the parser passes over.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

void AppendEscaped(std::string& text, const std::string& plain) {
    text += '"';
    for (char c : plain) {
        if (c == '\\' || c == '"')
            text += '\\';
        text += c;
    }
    text += '"';
}

void AppendHex(std::string& text, std::uint32_t number, int digits) {
    static const char Digits[] = "0123456789abcdef";
    std::string hex;
    // digits is a minimum, filled up with zeros: 42 with 8 digits gives 0000002a, type 7 with 1
    // digit gives 7. The loop runs at least once, so zero still gets a digit.
    do {
        hex.insert(hex.begin(), Digits[number & 0xF]);
        number >>= 4;
    } while (number != 0 || static_cast<int>(hex.size()) < digits);
    text += hex;
}

// A REG_SZ that fits between quotes on one line: one text, then its zero.
bool IsPlainText(const RegValue& value) {
    // The first zero must be the last byte. The test for empty data is needed because size() - 1
    // would then wrap round to npos, which is also what find gives when there is no zero.
    return value.Type == REG_SZ && !value.Data.empty() && value.Data.find('\0') == value.Data.size() - 1 &&
           value.Data.find_first_of("\r\n") == std::string::npos;
}

void AppendValue(std::string& text, const RegValue& value) {
    if (value.Name.empty())
        text += '@';
    else
        AppendEscaped(text, value.Name);
    text += '=';
    if (IsPlainText(value)) {
        AppendEscaped(text, value.Data.substr(0, value.Data.size() - 1));
    } else if (value.Type == REG_DWORD && value.Data.size() == 4) {
        std::uint32_t number = 0;
        // From the highest byte down, undoing the order in ReadValue: 2a 00 00 00 gives 42.
        for (int i = 3; i >= 0; --i)
            number = number << 8 | static_cast<unsigned char>(value.Data[static_cast<std::size_t>(i)]);
        text += "dword:";
        AppendHex(text, number, 8);
    } else {
        text += "hex";
        if (value.Type != REG_BINARY) {
            text += '(';
            AppendHex(text, value.Type, 1);
            text += ')';
        }
        text += ':';
        for (std::size_t i = 0; i < value.Data.size(); ++i) {
            if (i > 0)
                text += ',';
            // Without the cast a negative char would widen to 32 bits, and the byte ff would come
            // out as ffffffff.
            AppendHex(text, static_cast<unsigned char>(value.Data[i]), 2);
        }
    }
    text += '\n';
}

} // namespace

bool ParseRegedit4(const std::string& text, RegKeys& keys) {
    keys.clear();
    std::vector<std::string> lines = SplitLines(text);
    // sizeof counts the terminating zero of Header, hence the - 1. Blanks may follow the word,
    // nothing else.
    if (lines[0].compare(0, sizeof Header - 1, Header) != 0 || !OnlyBlanksFrom(lines[0], sizeof Header - 1))
        return false;
    // Where each key and value is, by its name in lower case, so that long
    // files too take linear time. A value goes by "key path\nvalue name":
    // neither holds a line feed.
    std::unordered_map<std::string, std::size_t> keyAt, valueAt;
    // An index, not a pointer, because push_back may move the keys.
    std::size_t current = 0;
    std::string currentPath;
    for (std::size_t index = 1; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        std::size_t pos = SkipBlanks(line, 0);
        if (pos == line.size() || line[pos] == ';')
            continue;
        if (line[pos] == '[') {
            std::string path;
            if (!ReadKeyPath(line, pos, path))
                return false;
            currentPath = Lower(path);
            // emplace adds nothing when the path is known and gives the earlier entry, so a
            // section that appears again goes on filling the first one.
            auto known = keyAt.emplace(currentPath, keys.size());
            if (known.second)
                keys.push_back(RegKey{path, {}});
            current = known.first->second;
            continue;
        }
        RegValue value;
        // A value line before the first key has nowhere to go and fails the parse.
        if (keys.empty() || !ReadValue(lines, index, pos, value))
            return false;
        std::vector<RegValue>& values = keys[current].Values;
        auto known = valueAt.emplace(currentPath + '\n' + Lower(value.Name), values.size());
        if (known.second) {
            values.push_back(value);
        } else {
            // With "Size" followed by "SIZE" in one key, the value stays in its first place as
            // "Size" and takes the later type and data.
            values[known.first->second].Type = value.Type;
            values[known.first->second].Data = value.Data;
        }
    }
    return true;
}

// No keys give just the header and a blank line, which parses back to no keys.
std::string WriteRegedit4(const RegKeys& keys) {
    std::string text = std::string(Header) + "\n\n";
    for (const RegKey& key : keys) {
        text += '[' + key.Path + "]\n";
        for (const RegValue& value : key.Values)
            AppendValue(text, value);
        text += '\n';
    }
    return text;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// The pointer leads into the vector, so it holds only until keys are added or removed.
RegKey* FindKey(RegKeys& keys, const std::string& path) {
    for (RegKey& key : keys)
        if (SameName(key.Path, path))
            return &key;
    return nullptr;
}

RegValue* FindValue(RegKey& key, const std::string& name) {
    for (RegValue& value : key.Values)
        if (SameName(value.Name, name))
            return &value;
    return nullptr;
}

void PutValue(RegKey& key, const RegValue& value) {
    // A known value keeps its place and the letter case of its name, the same rule that the parser
    // follows for repeated values.
    if (RegValue* known = FindValue(key, value.Name)) {
        known->Type = value.Type;
        known->Data = value.Data;
    } else {
        key.Values.push_back(value);
    }
}
