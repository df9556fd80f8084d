// vabinfo FILE and vabinfo --page N FILE: what people read.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "AlbumFixture.h"
#include "Quoting.h"
#include "TempDir.h"
#include "VabinfoTesting.h"

namespace {

// Quoted and Json hold the whole expected result, the surrounding quotation marks included.
struct QuotingCase {
    const char* Name;
    std::string Text;
    const char* Quoted;
    const char* Json;
};

class Quoting : public testing::TestWithParam<QuotingCase> {};

// A byte that can't be shown as it is becomes a fixed-width escape, and a backslash in the text is
// doubled, so an escape can't be mistaken for the same characters in the text.
TEST_P(Quoting, KeepsEveryByteRecoverable) {
    EXPECT_EQ(QuotedText(GetParam().Text), GetParam().Quoted);
    EXPECT_EQ(JsonText(GetParam().Text), GetParam().Json);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Quoting,
    testing::Values(QuotingCase{"empty", "", R"("")", R"("")"},
                    QuotingCase{"plain", "plain text 123", R"("plain text 123")", R"("plain text 123")"},
                    QuotingCase{"quotes", "say \"hi\"", R"("say \"hi\"")", R"("say \"hi\"")"},
                    QuotingCase{"backslash", "C:\\Albums", R"("C:\\Albums")", R"("C:\\Albums")"},
                    QuotingCase{"tab and new line", "tab\tnew\nline", R"("tab\x09new\x0Aline")",
                                R"("tab\u0009new\u000Aline")"},
                    QuotingCase{"control bytes", "\x01\x1F\x7F", R"("\x01\x1F\x7F")", R"("\u0001\u001F\u007F")"},
                    QuotingCase{"bytes above ASCII", "Caf\xE9 \xFF", R"("Caf\xE9 \xFF")", R"("Caf\u00E9 \u00FF")"}),
    CaseName());

// A code is one byte shown without quotation marks: a letter stands bare, while zero and bytes
// above ASCII take the same \x form as in quoted text.
TEST(VabinfoText, CodesQuotedWithEveryByteRecoverable) {
    EXPECT_EQ(CodeText('R'), "R");
    EXPECT_EQ(CodeText(0), "\\x00");
    EXPECT_EQ(CodeText(0xC4), "\\xC4");
}

// Splits at runs of white space, so a table row can be compared without fixing the widths of its
// columns.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// A new line at the end of the text adds no empty last line, which lets a test count the lines
// after a header exactly.
std::vector<std::string> Lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The value shown for each name, names taken as the first word of a line.
std::map<std::string, std::string> Values(const std::string& text) {
    std::map<std::string, std::string> values;
    for (const std::string& line : Lines(text)) {
        const std::size_t name = line.find_first_not_of(' ');
        const std::size_t gap = line.find(' ', name);
        // An empty line or one with a single word has no value. Both must be passed over before
        // substr, which throws on a start of npos.
        if (name == std::string::npos || gap == std::string::npos)
            continue;
        // The value runs to the end of the line, its inner spaces kept: "200  (format version 2)"
        // stays whole. A name met again replaces the earlier value.
        values[line.substr(name, gap - name)] = line.substr(line.find_first_not_of(' ', gap));
    }
    return values;
}

// The album's path goes after the options given, as the last argument. The folder has to outlive
// the run, and the result holds only strings, so it stays usable once the folder is gone.
VabinfoRun RunOnFixture(const FixtureAlbum& a, std::vector<std::string> args) {
    TempDir dir;
    dir.Write("album.vab", BuildAlbum(a).Bytes);
    args.push_back(dir.Path("album.vab"));
    return RunVabinfoOn(args);
}

TEST(VabinfoText, AlbumSectionIndexHeaderAndALineForEachPage) {
    FixtureAlbum a = AwkwardAlbum(2, 4);
    // The records lie in the file in another order than the pages, so the offsets expected below
    // don't simply grow with the page number.
    a.PhysicalOrder = {1, 3, 0, 2};
    // Leaves the last page a single slot, so that its mask, slot count and length are checked
    // against a page unlike a full one.
    a.Pages[3].Slots.resize(1);
    // RunOnFixture builds the album again from the same fixture, so the offsets here hold for its
    // file only while equal fixtures give equal bytes. Change the fixture before this line, not
    // after it.
    const BuiltAlbum built = BuildAlbum(a);
    const VabinfoRun run = RunOnFixture(a, {});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Looking names up with at() makes a name that isn't shown end the test with an exception
    // instead of comparing an empty value.
    const std::map<std::string, std::string> values = Values(run.Out);
    EXPECT_EQ(values.at("FileVersion"), "200  (format version 2)");
    EXPECT_EQ(values.at("AlbumText1"), R"("Caf\xE9 \"quoted\" back\\slash")");
    EXPECT_EQ(values.at("AlbumByte4"), "255");
    EXPECT_EQ(values.at("AlbumListCount"), "3");
    EXPECT_EQ(values.at("AlbumList[2]"), R"("\x80three")");
    EXPECT_EQ(values.at("AlbumStyle"), "Q");
    EXPECT_EQ(values.at("DefaultPageStyle"), "R");
    EXPECT_EQ(values.at("AlbumNumber1"), "-7");
    EXPECT_EQ(values.at("PatternFile"), R"("C:\\Old\\Patterns\\paper.bmp")");
    EXPECT_EQ(values.at("PageCount"), "4");
    EXPECT_EQ(values.at("FirstPageOffset"), std::to_string(built.PageOffsets.front()));
    EXPECT_EQ(values.at("LastPageOffset"), std::to_string(built.PageOffsets.back()));
    EXPECT_EQ(values.at("IndexOffset"), std::to_string(built.IndexOffset));
    EXPECT_EQ(values.at("DataOffset"), std::to_string(built.DataOffset));

    const std::vector<std::string> lines = Lines(run.Out);
    const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return Words(line) == std::vector<std::string>{"Page", "Offset", "Length", "Style", "SlotMask", "Slots"};
    });
    ASSERT_NE(header, lines.end()) << run.Out;
    // The header and four page rows must be the last lines of the output. This also keeps header[i
    // + 1] below within the lines, its largest index being 4.
    ASSERT_EQ(lines.end() - header, 5) << run.Out;
    for (std::size_t i = 0; i < a.Pages.size(); ++i) {
        const FixturePage& page = a.Pages[i];
        EXPECT_EQ(Words(header[static_cast<std::ptrdiff_t>(i + 1)]),
                  (std::vector<std::string>{std::to_string(i + 1), std::to_string(built.PageOffsets[i]),
                                            std::to_string(RecordLength(2, page)),
                                            std::string(1, static_cast<char>(page.Style)), SlotMaskOf(page),
                                            std::to_string(page.Slots.size())}));
    }
}

TEST(VabinfoText, Version1FieldsTheFileDoesNotHoldAreMarked) {
    const VabinfoRun run = RunOnFixture(AwkwardAlbum(1, 1), {});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::map<std::string, std::string> values = Values(run.Out);
    EXPECT_EQ(values.at("FileVersion"), "100  (format version 1)");
    EXPECT_EQ(values.at("AlbumStyle"), "L  (not in version 1 files)");
    EXPECT_EQ(values.at("DefaultSlotMask"), "27  (not in version 1 files)");
    EXPECT_EQ(values.at("AlbumFlag2"), "0  (not in version 1 files)");
    EXPECT_EQ(values.at("FirstPageOffset"), "0  (not in version 1 files)");
    EXPECT_EQ(values.at("AlbumFlag3"), "7");
}

TEST(VabinfoText, OnePageInFull) {
    FixtureAlbum a = AwkwardAlbum(2, 3);
    // A new line inside a text must be shown as \x0A; written raw, it would split the SlotText
    // line in two.
    a.Pages[1].Slots[1].Texts[4] = "line\nbreak";
    const BuiltAlbum built = BuildAlbum(a);
    const VabinfoRun run = RunOnFixture(a, {"--page", "2"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    std::ostringstream expected;
    // The whole output is compared, so spacing counts here. Page 2 is Pages[1], and its next page
    // lies at PageOffsets[2]. The mask 101010001 has ones at positions 0, 2, 4 and 8, counted from
    // the left, for the slots the page holds.
    expected << "Page 2 of 3\n"
             << "  Offset             " << built.PageOffsets[1] << "\n"
             << "  Length             " << RecordLength(2, a.Pages[1]) << "\n"
             << "  NextPageOffset     " << built.PageOffsets[2] << "\n"
             << "  PageStyle          G\n"
             << "  SlotMask           101010001\n";
    for (const FixtureSlot& slot : a.Pages[1].Slots) {
        expected << "  Slot " << slot.Slot << "\n";
        for (std::size_t k = 0; k < slot.Texts.size(); ++k)
            expected << "    SlotText[" << k << "]      " << QuotedText(slot.Texts[k]) << "\n";
        expected << "    SlotListCount    " << slot.List.size() << "\n";
        for (std::size_t i = 0; i < slot.List.size(); ++i)
            expected << "    SlotList[" << i << "]      " << QuotedText(slot.List[i]) << "\n";
    }
    EXPECT_EQ(run.Out, expected.str());
}

TEST(VabinfoText, UnreadablePageEndsTheListAndTheStoreSaysWhy) {
    FixtureAlbum a = AwkwardAlbum(2, 3);
    // Overrides the number of list strings written for page 2's first slot, so that reading its
    // record fails inside the slots.
    a.Pages[1].Slots[0].ListCount = 5;
    const VabinfoRun all = RunOnFixture(a, {});
    EXPECT_EQ(all.Status, 1);
    EXPECT_EQ(all.Messages, std::vector<std::string>{"String Read failure!"});
    EXPECT_NE(all.Err.find("page 2 of 3"), std::string::npos) << all.Err;
    // The album section and index header are written before the pages are read, so they stay in
    // the output although page 2 fails. Asked for alone, the same page leaves the output empty.
    EXPECT_NE(all.Out.find("DataOffset"), std::string::npos);
    const VabinfoRun one = RunOnFixture(a, {"--page", "2"});
    EXPECT_EQ(one.Status, 1);
    EXPECT_EQ(one.Out, "");
    // Page 3 can still be reached, as page 2's next-page offset lies at the start of its record,
    // ahead of the slot that breaks.
    EXPECT_EQ(RunOnFixture(a, {"--page", "3"}).Status, 0);
}

} // namespace
