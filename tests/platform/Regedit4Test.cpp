// The REGEDIT4 text format of the posix backend's registry files.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "posix/Regedit4.h"

namespace {

using namespace std::string_literals;

// A fatal ASSERT_ needs a function returning void, so a refused text is only recorded as a failure
// here and the caller goes on with whatever keys the parser left. Tests that index the result
// therefore check its size first.
RegKeys Parsed(const std::string& text) {
    RegKeys keys;
    EXPECT_TRUE(ParseRegedit4(text, keys)) << text;
    return keys;
}

// Written exactly as WriteRegedit4 spells it: line feeds only, lower-case hex, dwords of eight
// digits and a blank line after each key. The write test compares against it byte for byte, so a
// value added here must keep that spelling and be added to the expected list of the read test too.
const std::string Canonical = "REGEDIT4\n"
                              "\n"
                              "[HKEY_LOCAL_MACHINE\\software]\n"
                              "\n"
                              "[HKEY_LOCAL_MACHINE\\software\\Quorix\\Velmo]\n"
                              "\"AutoOpen\"=dword:00000001\n"
                              "\"AutoAlbum\"=\"C:\\\\Velmo\\\\VelSamp.vab\"\n"
                              "\"Quote\"=\"say \\\"hi\\\"\"\n"
                              "@=\"default\"\n"
                              "\"Lines\"=hex(1):61,0a,62,00\n"
                              "\"Path\"=hex(2):25,50,41,54,48,25,00\n"
                              "\"List\"=hex(7):61,00,62,00,00\n"
                              "\"Big\"=hex(b):01,02,03,04,05,06,07,08\n"
                              "\"Bytes\"=hex:de,ad,be,ef\n"
                              "\"None\"=hex(0):\n"
                              "\n"
                              "[HKEY_LOCAL_MACHINE\\system]\n"
                              "\"Empty\"=\"\"\n"
                              "\n";

TEST(Regedit4, ReadsEachFormOfValue) {
    RegKeys keys = Parsed(Canonical);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], (RegKey{"HKEY_LOCAL_MACHINE\\software", {}}));
    EXPECT_EQ(keys[1].Path, "HKEY_LOCAL_MACHINE\\software\\Quorix\\Velmo");
    // Data is the raw bytes of the value. A dword is stored low byte first, so 00000001 becomes 01
    // 00 00 00, and a quoted text gains a terminating zero that the file doesn't show. The s
    // suffix keeps those zeros; a plain literal would end at the first one. Plain hex means type
    // 3, and hex(b) is type 11.
    const std::vector<RegValue> expected = {
        {"AutoOpen", 4, "\1\0\0\0"s},      {"AutoAlbum", 1, "C:\\Velmo\\VelSamp.vab\0"s},
        {"Quote", 1, "say \"hi\"\0"s},     {"", 1, "default\0"s},
        {"Lines", 1, "a\nb\0"s},           {"Path", 2, "%PATH%\0"s},
        {"List", 7, "a\0b\0\0"s},          {"Big", 11, "\1\2\3\4\5\6\7\x08"s},
        {"Bytes", 3, "\xde\xad\xbe\xef"s}, {"None", 0, ""},
    };
    EXPECT_EQ(keys[1].Values, expected);
    EXPECT_EQ(keys[2], (RegKey{"HKEY_LOCAL_MACHINE\\system", {{"Empty", 1, "\0"s}}}));
}

// Equal bytes also show that keys and values keep the order in which they were read.
TEST(Regedit4, WritesWhatItReadsLineForLine) { EXPECT_EQ(WriteRegedit4(Parsed(Canonical)), Canonical); }

TEST(Regedit4, NoKeysAreTheHeaderAndABlankLine) {
    EXPECT_EQ(WriteRegedit4({}), "REGEDIT4\n\n");
    EXPECT_TRUE(Parsed("REGEDIT4\n\n").empty());
    // The end of the text ends the header line as well as a line feed does.
    EXPECT_TRUE(Parsed("REGEDIT4").empty());
}

// A type 1 value goes in quotes only when its single zero is the last byte and it holds no
// carriage return or line feed. Everything else falls back to hex, which keeps the bytes as they
// are.
TEST(Regedit4, WritesTextsInQuotesOnlyWhereALineHoldsThem) {
    // Writes one key with one value and cuts out that value's line, without the line feed. Were
    // the name not written, find would give npos and substr would throw.
    auto line = [](std::uint32_t type, const std::string& data) {
        std::string text = WriteRegedit4({{"HKEY_LOCAL_MACHINE\\k", {{"V", type, data}}}});
        std::size_t start = text.find("\"V\"=");
        return text.substr(start, text.find('\n', start) - start);
    };
    EXPECT_EQ(line(1, "back\\slash \"quote\"\0"s), "\"V\"=\"back\\\\slash \\\"quote\\\"\"");
    EXPECT_EQ(line(1, "caf\xe9\t\0"s), "\"V\"=\"caf\xe9\t\"");
    EXPECT_EQ(line(1, "a\nb\0"s), "\"V\"=hex(1):61,0a,62,00");
    EXPECT_EQ(line(1, "a\rb\0"s), "\"V\"=hex(1):61,0d,62,00");
    EXPECT_EQ(line(1, "a\0b\0"s), "\"V\"=hex(1):61,00,62,00");
    // In quotes these seven bytes would come back as eight, because the reader adds a zero to
    // quoted text.
    EXPECT_EQ(line(1, "no zero"), "\"V\"=hex(1):6e,6f,20,7a,65,72,6f");
    EXPECT_EQ(line(1, ""), "\"V\"=hex(1):");
    // The last byte is the highest: 2a 00 00 80 reads as 8000002a. The dword form needs exactly
    // four bytes, so the three bytes of the next case stay hex under their type number.
    EXPECT_EQ(line(4, "\x2a\0\0\x80"s), "\"V\"=dword:8000002a");
    EXPECT_EQ(line(4, "\1\0\0"s), "\"V\"=hex(4):01,00,00");
    EXPECT_EQ(line(3, ""), "\"V\"=hex:");
    EXPECT_EQ(line(0x1234abcd, "\xff"), "\"V\"=hex(1234abcd):ff");
}

TEST(Regedit4, WritesNamesEscapedAndTheDefaultValueAsAt) {
    // The value with the empty name becomes @, without quotes. Names are escaped like texts, so
    // a\b "c" gets a second backslash and a backslash before each quote.
    std::string text = WriteRegedit4({{"HKEY_LOCAL_MACHINE\\k", {{"", 1, "d\0"s}, {"a\\b \"c\"", 4, "\0\0\0\0"s}}}});
    EXPECT_EQ(text, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n@=\"d\"\n\"a\\\\b \\\"c\\\"\"=dword:00000000\n\n");
}

TEST(Regedit4, ReadsTheExportsOfRegedit) {
    // A backslash at the end of a line joins the next one to it and the indent there is skipped,
    // so "Long" gathers six bytes from three lines, and "Multi" may break even before its first
    // byte. The line with 05 has no backslash, so the indented "Spaced" starts a new value. Short
    // numbers are filled up with zeros: 2A is 0000002a, and the lone 0 after FF is a whole byte.
    const std::string exported = "REGEDIT4\r\n"
                                 "\r\n"
                                 "; exported by hand\r\n"
                                 "[HKEY_LOCAL_MACHINE\\software\\Quorix]  \r\n"
                                 "\"Long\"=hex:00,01,02,\\\r\n"
                                 "  03,04,\\\r\n"
                                 "  05\r\n"
                                 "  \"Spaced\" = \"x\"\r\n"
                                 "\"Short\"=dword:2A\r\n"
                                 "\"Upper\"=HEX(B):FF,0\r\n"
                                 "\"Multi\"=hex(7):\\\r\n"
                                 "  61,00,00\r\n"
                                 "\r\n";
    RegKeys keys = Parsed(exported);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].Path, "HKEY_LOCAL_MACHINE\\software\\Quorix");
    const std::vector<RegValue> expected = {
        {"Long", 3, "\0\1\2\3\4\5"s}, {"Spaced", 1, "x\0"s},  {"Short", 4, "\x2a\0\0\0"s},
        {"Upper", 11, "\xff\0"s},     {"Multi", 7, "a\0\0"s},
    };
    EXPECT_EQ(keys[0].Values, expected);
}

// The first appearance fixes place and spelling, the last one type and data. "NAME" thus turns the
// text "first" into a dword 2 but stays "Name" at the front, and "Other", absent from the second
// section, survives. An empty name in quotes and @ mean the same value, so d2 replaces d1.
TEST(Regedit4, AKeyOrValueThatAppearsTwiceIsOneAndTheLastDataWins) {
    RegKeys keys = Parsed("REGEDIT4\n\n"
                          "[HKEY_LOCAL_MACHINE\\Soft]\n\"Name\"=\"first\"\n\"Other\"=\"o\"\n\n"
                          "[HKEY_LOCAL_MACHINE\\Two]\n\n"
                          "[hkey_local_machine\\SOFT]\n\"NAME\"=dword:00000002\n\"\"=\"d1\"\n@=\"d2\"\n");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].Path, "HKEY_LOCAL_MACHINE\\Soft");
    const std::vector<RegValue> expected = {{"Name", 4, "\2\0\0\0"s}, {"Other", 1, "o\0"s}, {"", 1, "d2\0"s}};
    EXPECT_EQ(keys[0].Values, expected);
    EXPECT_EQ(keys[1].Path, "HKEY_LOCAL_MACHINE\\Two");
}

TEST(Regedit4, RefusesTextsOfAnyOtherForm) {
    // The forms by which a .reg file deletes, [-key] and "V"=-, are refused rather than skipped,
    // and so are a byte order mark, a backslash in quotes that escapes neither a backslash nor a
    // quote, numbers of more than eight digits and a continuation with no line after it.
    const char* refused[] = {
        "",
        "REGEDIT",
        "REGEDIT4x\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\k]\n",
        "\xef\xbb\xbfREGEDIT4\n",
        "REGEDIT4\n\n\"Value\"=\"before any key\"\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k] x\n",
        "REGEDIT4\n\n[]\n",
        "REGEDIT4\n\n[-HKEY_LOCAL_MACHINE\\k]\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=-\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\nV=\"unquoted name\"\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=\"unterminated\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=\"C:\\dir\"\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=\"x\" trailing\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=dword:\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=dword:123456789\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=dword:0000000g\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=hex:123\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=hex:01,,02\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=hex:01 02\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=hex:zz\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=hex(:01\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=hex(123456789):01\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=hex(1)01\n",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=hex:01,\\",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"V\"=str:\"x\"\n",
    };
    for (const char* text : refused) {
        // Fresh keys for each text, so that nothing from one refusal reaches the next.
        RegKeys keys;
        EXPECT_FALSE(ParseRegedit4(text, keys)) << text;
    }
}

TEST(Regedit4, NamesMatchWhateverTheirLetterCase) {
    RegKeys keys = Parsed("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorix]\n\"AutoOpen\"=dword:00000001\n");
    RegKey* key = FindKey(keys, "hkey_local_machine\\SOFTWARE\\quorix");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Path, "HKEY_LOCAL_MACHINE\\Software\\Quorix");
    ASSERT_NE(FindValue(*key, "AUTOOPEN"), nullptr);
    EXPECT_EQ(FindValue(*key, "AUTOOPEN")->Name, "AutoOpen");
    EXPECT_EQ(FindValue(*key, "AutoOpe"), nullptr);
    // A key is found only when it has a section of its own; being on the path of another isn't
    // enough.
    EXPECT_EQ(FindKey(keys, "HKEY_LOCAL_MACHINE\\Software"), nullptr);
    // Only ASCII letters are folded. These two bytes are a capital and a small letter in
    // Windows-1252, yet count as different names.
    EXPECT_FALSE(SameName("\xc4", "\xe4"));

    // A name already there keeps its spelling and place while type and data change; a new name
    // goes to the end.
    PutValue(*key, {"autoopen", 1, "x\0"s});
    PutValue(*key, {"New", 3, "y"});
    const std::vector<RegValue> expected = {{"AutoOpen", 1, "x\0"s}, {"New", 3, "y"}};
    EXPECT_EQ(key->Values, expected);
}

// Whatever text parses, writing its keys and parsing them again gives the same keys.
TEST(Regedit4, ParseWriteParseGivesTheSameKeys) {
    // Scraps of the format itself, so that many changed texts stay close to the border between
    // accepted and refused. The zero byte needs its s suffix, or the piece would be empty.
    const std::string pieces[] = {"\n",
                                  "\r\n",
                                  "[",
                                  "]",
                                  "\"",
                                  "\\",
                                  "=",
                                  "@",
                                  ",",
                                  ":",
                                  " ",
                                  ";",
                                  "-",
                                  "REGEDIT4\n\n",
                                  "[HKEY_LOCAL_MACHINE\\k]\n",
                                  "\"V\"=",
                                  "\"x\"",
                                  "dword:1",
                                  "hex:",
                                  "hex(7):",
                                  "00",
                                  "ff",
                                  "A",
                                  "\0"s,
                                  "\xe9",
                                  "\r",
                                  "\\\n  "};
    // With a fixed seed the standard generator gives the same numbers on each run, so a failing
    // round comes back.
    std::mt19937 random(20261220);
    int parsed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = round % 2 ? Canonical : "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n";
        int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            // The position may be the very end, where a piece can be appended but nothing erased;
            // that is why the erase also asks for at < text.size(). An erase that reaches past the
            // end stops there.
            std::size_t at = random() % (text.size() + 1);
            if (random() % 3 == 0 && at < text.size())
                text.erase(at, 1 + random() % 3);
            else
                text.insert(at, pieces[random() % (sizeof pieces / sizeof pieces[0])]);
        }
        RegKeys first;
        if (!ParseRegedit4(text, first))
            continue;
        ++parsed;
        RegKeys second;
        std::string written = WriteRegedit4(first);
        ASSERT_TRUE(ParseRegedit4(written, second)) << "from:\n" << text << "\nwritten:\n" << written;
        // Compares the order of keys and values too. The check after it wants the second writing
        // to equal the first, so the written form is stable.
        ASSERT_EQ(second, first) << "from:\n" << text << "\nwritten:\n" << written;
        ASSERT_EQ(WriteRegedit4(second), written);
    }
    // Refused texts are skipped above, so without this a parser that refused nearly everything
    // would pass the test.
    EXPECT_GT(parsed, 1000);
}

} // namespace
