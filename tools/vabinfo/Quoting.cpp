#include "Quoting.h"

#include <cstdio>

namespace {

bool Printable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

std::string Escaped(const AnsiString& text, const char* byteFormat) {
    std::string out;
    for (const char c : text) {
        // A plain char may be negative, and 0xE9 would then print as FFFFFFE9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (Printable(byte)) {
            out += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, byteFormat, byte);
            out += escape;
        }
    }
    return out;
}

} // namespace

std::string QuotedText(const AnsiString& text) { return '"' + Escaped(text, "\\x%02X") + '"'; }

std::string CodeText(TAlbumDef::Byte code) {
    return Printable(code) ? std::string(1, static_cast<char>(code))
                           : Escaped(std::string(1, static_cast<char>(code)), "\\x%02X");
}

std::string JsonText(const AnsiString& text) { return '"' + Escaped(text, "\\u%04X") + '"'; }
