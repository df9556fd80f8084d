// vabinfo's command line, and that it never changes the file it looks into.
#include <gtest/gtest.h>

#include <filesystem>

#include "AlbufixVersion.h"
#include "AlbumFixture.h"
#include "AlbumView.h"
#include "TempDir.h"
#include "Vabinfo.h"
#include "VabinfoTesting.h"

namespace {

// FILE stands for a sound album's name.
struct CommandLine {
    const char* Name;
    std::vector<std::string> Args;
    // A piece of the complaint, looked for anywhere in Err, so a case need not spell out the whole
    // message.
    const char* Problem;
};

class WrongCommandLine : public testing::TestWithParam<CommandLine> {};

TEST_P(WrongCommandLine, ShowsTheUsage) {
    TempDir dir;
    // The album is there and readable, so a refusal can come only from the form of the command
    // line, not from a file that will not open.
    dir.Write("album.vab", BuildAlbum(AwkwardAlbum(2, 1)).Bytes);
    std::vector<std::string> args;
    // Only an argument that is exactly "FILE" becomes the path; "2x", "--" and the options reach
    // vabinfo as they are written in the table.
    for (const std::string& arg : GetParam().Args)
        args.push_back(arg == "FILE" ? dir.Path("album.vab") : arg);
    const VabinfoRun run = RunVabinfoOn(args);
    EXPECT_EQ(run.Status, ExitUnusable);
    EXPECT_NE(run.Err.find(GetParam().Problem), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Usage: vabinfo"), std::string::npos) << run.Err;
    // The usage shown for a mistake belongs in Err; Out stays empty, unlike under --help.
    EXPECT_EQ(run.Out, "");
}

// The number cases sit on the edges: 2147483648 is one more than a signed 32-bit number can hold
// and is called too large, while -99999999999, just as far out of range, gets the same answer as
// -1. In "page without a number" the option takes the file's path as its value, so the complaint
// is about the number and not about a missing file. After "--" the word "--check" counts as a file
// name, which together with FILE makes two.
INSTANTIATE_TEST_SUITE_P(
    Forms, WrongCommandLine,
    testing::Values(
        CommandLine{"nothing", {}, "no album file named"}, CommandLine{"json alone", {"--json"}, "no album file named"},
        CommandLine{"two files", {"FILE", "FILE"}, "one file at a time"},
        CommandLine{"unknown option", {"--verbose", "FILE"}, "unknown option --verbose"},
        CommandLine{"json and check", {"--json", "--check", "FILE"}, "exclude one another"},
        CommandLine{"page and json", {"--page", "1", "--json", "FILE"}, "exclude one another"},
        CommandLine{"page without a number", {"--page", "FILE"}, "--page wants a page number"},
        CommandLine{"page 0", {"--page", "0", "FILE"}, "--page wants a page number"},
        CommandLine{"page -1", {"--page", "-1", "FILE"}, "--page wants a page number"},
        CommandLine{"page 2x", {"--page", "2x", "FILE"}, "--page wants a page number"},
        CommandLine{"page 2147483648", {"--page", "2147483648", "FILE"}, "--page 2147483648: the number is too large"},
        CommandLine{
            "page 99999999999", {"--page", "99999999999", "FILE"}, "--page 99999999999: the number is too large"},
        CommandLine{"page -99999999999", {"--page", "-99999999999", "FILE"}, "--page wants a page number"},
        CommandLine{"double dash alone", {"--"}, "no album file named"},
        CommandLine{"two files after double dash", {"--", "FILE", "FILE"}, "one file at a time"},
        CommandLine{"an option after double dash", {"--json", "--", "--check", "FILE"}, "one file at a time"}),
    CaseName());

TEST(VabinfoCommand, HelpDescribesEveryForm) {
    const VabinfoRun run = RunVabinfoOn({"--help"});
    EXPECT_EQ(run.Status, ExitSound);
    // Only the forms themselves are looked for, so the text around them can be reworded freely; a
    // failure prints the form that is missing.
    for (const char* form :
         {"vabinfo FILE", "vabinfo --page N FILE", "vabinfo --json FILE", "vabinfo --check FILE", "Exit status"})
        EXPECT_NE(run.Out.find(form), std::string::npos) << form;
}

TEST(VabinfoCommand, VersionIsTheProjects) {
    const VabinfoRun run = RunVabinfoOn({"--version"});
    EXPECT_EQ(run.Status, ExitSound);
    // The macro has to be a string literal, because it is joined to its neighbours when the test
    // is compiled.
    EXPECT_EQ(run.Out, "vabinfo " ALBUFIX_VERSION_TEXT "\n");
    EXPECT_EQ(run.Err, "");
}

// Names are of files in the test's folder: short.vab holds "VelmoVer02",
// album.vab an album of two pages; @ in Err stands for the folder.
struct CannotShowCase {
    const char* Name;
    std::vector<std::string> Args;
    int Status;
    // The whole of what Err must hold, with exactly one @ in it.
    std::string Err;
};

class FileItCannotShow : public testing::TestWithParam<CannotShowCase> {};

TEST_P(FileItCannotShow, IsRefused) {
    TempDir dir;
    dir.Write("short.vab", "VelmoVer02");
    dir.Write("album.vab", BuildAlbum(AwkwardAlbum(2, 2)).Bytes);
    std::vector<std::string> args;
    // Any argument with ".vab" in it becomes a path in the folder, also missing.vab, which is
    // never written; options and page numbers pass unchanged.
    for (const std::string& arg : GetParam().Args)
        args.push_back(arg.find(".vab") != std::string::npos ? dir.Path(arg) : arg);
    std::string err = GetParam().Err;
    // Only the first @ is replaced, and an Err without one would make replace throw
    // std::out_of_range. The file name follows the @ directly, so dir.Path("") has to end in a
    // separator.
    err.replace(err.find('@'), 1, dir.Path(""));
    const VabinfoRun run = RunVabinfoOn(args);
    EXPECT_EQ(run.Status, GetParam().Status);
    EXPECT_EQ(run.Err, err);
    EXPECT_EQ(run.Out, "");
}

// "VelmoVer02" has 10 characters where a full signature has 13, so a matching beginning is not
// enough. Page 3 is the first one past an album of two pages.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FileItCannotShow,
    testing::Values(CannotShowCase{"missing", {"missing.vab"}, ExitUnusable, "vabinfo: @missing.vab cannot be read\n"},
                    CannotShowCase{"no album",
                                   {"--json", "short.vab"},
                                   ExitUnusable,
                                   "vabinfo: @short.vab is not an album file: the signature is neither "
                                   "\"VelmoVer02.00\" nor \"VelmoVer01.00\"\n"},
                    CannotShowCase{"no such page",
                                   {"--page", "3", "album.vab"},
                                   ExitUnusable,
                                   "vabinfo: there is no page 3: @album.vab has 2 pages\n"}),
    CaseName());

// After "--" a name that looks like an option is a file's, "--help" too.
TEST(VabinfoCommand, DoubleDashEndsTheOptions) {
    TempDir dir;
    const FixtureAlbum album = AwkwardAlbum(2, 2);
    dir.Write("-odd.vab", BuildAlbum(album).Bytes);
    const std::string name = dir.Path("-odd.vab");
    const VabinfoRun checked = RunVabinfoOn({"--check", "--", name});
    EXPECT_EQ(checked.Status, ExitSound) << checked.Err;
    EXPECT_EQ(checked.Out, name + ": sound, format version 2, 2 pages\n");
    // The name is relative, so this counts on the working directory holding no file called
    // "--help". Help text in Out would mean that the option was still obeyed.
    const VabinfoRun help = RunVabinfoOn({"--", "--help"});
    EXPECT_EQ(help.Status, ExitUnusable);
    EXPECT_EQ(help.Err, "vabinfo: --help cannot be read\n");
    EXPECT_EQ(help.Out, "");
}

TEST(VabinfoCommand, AlbumSectionTheStoreCannotRead) {
    TempDir dir;
    std::string bytes = BuildAlbum(AwkwardAlbum(2, 2)).Bytes;
    // Thirty bytes keep the signature whole, so the file passes for an album and the status is
    // ExitDamaged, not ExitUnusable; the element that begins at offset 14 then runs past the end.
    dir.Write("cut.vab", bytes.substr(0, 30));
    const VabinfoRun run = RunVabinfoOn({dir.Path("cut.vab")});
    EXPECT_EQ(run.Status, ExitDamaged);
    // The store's own message is gathered in Messages, apart from the explanation that vabinfo
    // writes to Err.
    EXPECT_EQ(run.Messages, std::vector<std::string>{"String Read failure!"});
    EXPECT_EQ(run.Err, "vabinfo: the album section or the index header of " + dir.Path("cut.vab") +
                           " cannot be read: the file ends inside the element at offset 14\n");
}

// Page 2 of an album of two, damaged so: the reason the store gives, with
// the offset from page 2's record on.
struct UnreadableCase {
    const char* Name;
    // Works on the fixture before it is built, so the bytes come out wrong from the start. It is a
    // plain function pointer, so a case's lambda may not capture anything.
    void (*Damage)(FixtureAlbum& album);
    // Cut the file this many bytes into page 2's record, when not negative.
    int CutInto;
    const char* Reason;
    // Added to the offset of page 2's record to give the number put in place of @; without an @ in
    // Reason it has no effect.
    std::int64_t FromRecord;
};

class UnreadablePage : public testing::TestWithParam<UnreadableCase> {};

// Two equal pages, each with one slot whose only text is a single character. The offsets in the
// table of cases are counted from this shape, so another slot or a longer text here shifts them.
FixtureAlbum TwoPages() {
    FixtureAlbum a;
    FixturePage page;
    FixtureSlot slot;
    slot.Texts[0] = "x";
    page.Slots = {slot};
    a.Pages = {page, page};
    return a;
}

TEST_P(UnreadablePage, PlainModeTellsWhy) {
    const UnreadableCase& c = GetParam();
    FixtureAlbum a = TwoPages();
    c.Damage(a);
    const BuiltAlbum built = BuildAlbum(a);
    // Taken from the album as built with its damage, so it is where page 2's record lies in the
    // very file that vabinfo reads.
    const std::int64_t record = built.PageOffsets[1];
    std::string bytes = built.Bytes;
    // The cut comes after the build, since only then is the record's place known; with CutInto 10
    // the file ends ten bytes after the record's start.
    if (c.CutInto >= 0)
        bytes.resize(static_cast<std::size_t>(record + c.CutInto));
    TempDir dir;
    dir.Write("album.vab", bytes);
    const VabinfoRun run = RunVabinfoOn({dir.Path("album.vab")});
    EXPECT_EQ(run.Status, ExitDamaged);
    std::string reason = c.Reason;
    const std::size_t at = reason.find('@');
    if (at != std::string::npos)
        reason.replace(at, 1, std::to_string(record + c.FromRecord));
    // The count "of 2" is expected even where the chain stops after page 1, so it cannot come from
    // counting the pages reached.
    EXPECT_EQ(run.Err, "vabinfo: page 2 of 2 of " + dir.Path("album.vab") + " cannot be read: " + reason + "\n");
}

// The first text begins 8 bytes into the record. Its 4 bytes of length and 1 character put the
// second text at 13, and five empty texts of 4 bytes each put the list count at 13 + 20 = 33. A
// count of 2000000 would not fit in the file either, but the limit of 1048576 has to be named
// first; 1000 is within that limit and fails only for want of bytes.
INSTANTIATE_TEST_SUITE_P(
    Reasons, UnreadablePage,
    testing::Values(
        UnreadableCase{"TextTooLong", [](FixtureAlbum& a) { a.Pages[1].Slots[0].Texts[1] = std::string(300, 'q'); }, -1,
                       "the text at offset @ has length 300, outside 0 to 259", 13},
        UnreadableCase{"ListAboveLength", [](FixtureAlbum& a) { a.Pages[1].Slots[0].ListCount = 2000000; }, -1,
                       "the list count at offset @ is 2000000, above the 1048576 strings a list may hold", 33},
        UnreadableCase{"ListBeyondFile", [](FixtureAlbum& a) { a.Pages[1].Slots[0].ListCount = 1000; }, -1,
                       "the list count at offset @ is 1000, more than the rest of the file can hold", 33},
        UnreadableCase{"FileCutInsideAText", [](FixtureAlbum&) {}, 10, "the file ends inside the element at offset @",
                       8},
        UnreadableCase{"ChainEndsEarly", [](FixtureAlbum& a) { a.Pages[0].NextPageOffset = 0; }, -1,
                       "the page chain does not reach page 2", 0}),
    [](const testing::TestParamInfo<UnreadableCase>& param) { return param.param.Name; });

// The store opens its files for update; vabinfo shows a file it may not
// write, and leaves every file as it was.
TEST(VabinfoCommand, NeverChangesTheFileAndNeedsNoRightToWriteIt) {
    TempDir dir;
    // The store fills in what a version 1 file lacks, so an album saved by mistake would differ
    // from these bytes.
    const std::string bytes = BuildAlbum(AwkwardAlbum(1, 3)).Bytes;
    dir.Write("album.vab", bytes);
    const std::filesystem::path file = dir.Root / "album.vab";
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    // Taken after the file is written and its permissions are set, so later changes are vabinfo's
    // alone.
    const auto written = std::filesystem::last_write_time(file);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--json"}, {"--page", "3"}, {"--check"}}) {
        std::vector<std::string> command = args;
        command.push_back(dir.Path("album.vab"));
        const VabinfoRun run = RunVabinfoOn(command);
        EXPECT_EQ(run.Status, ExitSound) << run.Err;
        EXPECT_EQ(dir.Read("album.vab"), bytes);
        // Writing the same bytes back would pass the comparison above; the time of the last write
        // gives it away.
        EXPECT_EQ(std::filesystem::last_write_time(file), written);
    }
    EXPECT_FALSE(dir.Exists("album.bab"));
}

// Reading page PageCount + 1 would append a page to the album.
TEST(VabinfoCommand, PageViewsAreOnlyOfExistingPages) {
    TempDir dir;
    const std::string bytes = BuildAlbum(AwkwardAlbum(2, 2)).Bytes;
    dir.Write("album.vab", bytes);
    TAlbumDef album;
    // Opened for update, not read-only, so a page appended by mistake could really reach the file.
    ASSERT_TRUE(album.OpenAlbum(dir.Path("album.vab")));
    // A second handle on the same file, for reading only. The test owns it and must keep it open
    // until the last ReadPageView through read is done.
    std::FILE* file = std::fopen(dir.Path("album.vab").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    AlbumBytes read(file, album);
    PageView page;
    // With two pages, 3 is PageCount + 1, the number that would append; 0, -1 and 4 lie on either
    // side of the valid range.
    for (std::int32_t n : {0, -1, 3, 4})
        EXPECT_FALSE(ReadPageView(album, read, n, page)) << n;
    EXPECT_EQ(album.PageCount, 2);
    // Still 0, as no page has been read: a refused number must not move the album's position
    // either.
    EXPECT_EQ(album.CurrentPage, 0);
    // The same album, handle and view serve a valid page after four refusals, so a refusal leaves
    // them usable.
    EXPECT_TRUE(ReadPageView(album, read, 2, page));
    EXPECT_EQ(page.Number, 2);
    std::fclose(file);
    EXPECT_EQ(dir.Read("album.vab"), bytes);
}

} // namespace
