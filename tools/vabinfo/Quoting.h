// Texts of 8-bit bytes made safe to show: printable ASCII as it is, every
// other byte escaped, so that each byte of the file can be told from the text.
#pragma once

#include <string>

#include "Albumdef.h"

// "text" with \" and \\, other bytes as \xHH.
std::string QuotedText(const AnsiString& text);

// A code letter as it is, or \xHH when it is no printable character.
std::string CodeText(TAlbumDef::Byte code);

// A JSON string: each byte that is not printable ASCII is the code point of
// the same number, \u00HH, so a reader gets the bytes back as Latin-1.
std::string JsonText(const AnsiString& text);
