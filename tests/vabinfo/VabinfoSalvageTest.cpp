// vabinfo --salvage: a table of damages on an album of a few hundred pages
// with fields of their own, each page that the damage leaves readable back
// in order, compared field by field, in a sound new album; no page that was
// not in the album; and OUT made safely or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>

#include "AlbumCheck.h"
#include "AlbumFixture.h"
#include "AlbumFormat.h"
#include "AlbumTesting.h"
#include "Files.h"
#include "JsonReader.h"
#include "RecordedMessages.h"
#include "TempDir.h"
#include "VabinfoTesting.h"

namespace {

constexpr int Pages = 300;

enum class Layout { InOrder, Backwards, Shuffled };

FixtureAlbum Sample(int version, Layout layout) {
    FixtureAlbum a = FullAlbum(version, 0);
    for (int n = 1; n <= Pages; ++n)
        a.Pages.push_back(SamplePage(n, version));
    if (layout == Layout::Backwards)
        for (int i = Pages - 1; i >= 0; --i)
            a.PhysicalOrder.push_back(i);
    if (layout == Layout::Shuffled) {
        for (int i = 0; i < Pages; ++i)
            a.PhysicalOrder.push_back(i);
        std::shuffle(a.PhysicalOrder.begin(), a.PhysicalOrder.end(), std::mt19937(35));
    }
    return a;
}

// Another album, whose records are of other lengths.
std::string OtherAlbumsRecords() {
    const BuiltAlbum built = BuildAlbum(ForeignAlbum(200, "other album ", {}));
    return built.Bytes.substr(static_cast<std::size_t>(built.DataOffset));
}

std::string Word(std::int32_t value) {
    std::uint8_t bytes[4];
    AlbumFormat::PutInt32(bytes, value);
    return std::string(reinterpret_cast<const char*>(bytes), 4);
}

struct Album {
    FixtureAlbum Fixture;
    BuiltAlbum Built;
    std::vector<std::string> Described;
    std::vector<std::int64_t> Lengths;

    Album(int version, Layout layout) : Fixture(Sample(version, layout)), Built(BuildAlbum(Fixture)) {
        Described = DescribeAll(SavedForm(Fixture).Pages);
        for (const FixturePage& page : Fixture.Pages)
            Lengths.push_back(RecordLength(version, page));
    }
    std::int64_t Begin(int page) const { return Built.PageOffsets[static_cast<std::size_t>(page)]; }
    std::int64_t End(int page) const { return Begin(page) + Lengths[static_cast<std::size_t>(page)]; }
    // The page whose record lies in the file at this place (0 first).
    int InFile(std::size_t place) const {
        return Fixture.PhysicalOrder.empty() ? static_cast<int>(place) : Fixture.PhysicalOrder[place];
    }
};

struct Damage {
    const char* Name;
    // Changes the bytes; gives the pages (0 first) that must come back.
    std::function<std::vector<int>(const Album&, std::string&)> Apply;
    int Status;
    // Records laid out backwards: a record is taken by the one it names only
    // where no unreadable byte lies after either, so past a break only the
    // chain's run is promised, and its status may differ.
    int BackwardsStatus = -1;
};

std::vector<int> Range(int from, int to) {
    std::vector<int> pages;
    for (int n = from; n < to; ++n)
        pages.push_back(n);
    return pages;
}
std::vector<int> Every() { return Range(0, Pages); }
// The pages whose records the changed bytes leave as they were.
std::vector<int> Untouched(const Album& album, std::int64_t from, std::int64_t to) {
    std::vector<int> pages;
    for (int n = 0; n < Pages; ++n)
        if (album.End(n) <= from || album.Begin(n) >= to)
            pages.push_back(n);
    return pages;
}

std::vector<int> Overwrite(const Album& album, std::string& bytes, std::int64_t at, const std::string& with) {
    bytes.replace(static_cast<std::size_t>(at), with.size(), with);
    return Untouched(album, at, at + static_cast<std::int64_t>(with.size()));
}

std::vector<int> CutAt(const Album& album, std::string& bytes, std::int64_t at) {
    bytes.resize(static_cast<std::size_t>(at));
    return at < album.Built.DataOffset ? std::vector<int>{} : Untouched(album, at, 1LL << 40);
}

std::int64_t Middle(const Album& album) { return album.Begin(album.InFile(Pages / 2)) + 5; }

std::string RandomBytes(std::size_t count) {
    std::mt19937 random(35);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// The next-page word of page n set to value; a chain that breaks there
// still comes back whole through the search.
std::function<std::vector<int>(const Album&, std::string&)> NextWord(int n,
                                                                     std::function<std::int32_t(const Album&)> value) {
    return [n, value](const Album& album, std::string& bytes) {
        bytes.replace(static_cast<std::size_t>(album.Begin(n)), 4, Word(value(album)));
        return Every();
    };
}

std::function<std::vector<int>(const Album&, std::string&)> IndexWord(int word, std::int32_t value) {
    return [word, value](const Album& album, std::string& bytes) {
        bytes.replace(static_cast<std::size_t>(album.Built.IndexOffset + 4 * word), 4, Word(value));
        return Every();
    };
}

const std::vector<Damage> Version2Damages = {
    {"none", [](const Album&, std::string&) { return Every(); }, 0},
    {"cut at a record's start", [](const Album& a, std::string& b) { return CutAt(a, b, a.Begin(a.InFile(200))); }, 1},
    // A last record that ends the chain, below one that ends it too, is no
    // last page.
    {"cut inside a record", [](const Album& a, std::string& b) { return CutAt(a, b, a.Begin(a.InFile(200)) + 30); }, 1},
    {"cut inside the index header", [](const Album& a, std::string& b) { return CutAt(a, b, a.Built.IndexOffset + 6); },
     1},
    {"cut inside the album section", [](const Album& a, std::string& b) { return CutAt(a, b, 60); }, 1},
    {"a next-page word 0", NextWord(100, [](const Album&) { return 0; }), 0, 1},
    // Named past the end, as a cut file's records are: a record there may have been lost.
    {"a next-page word beyond the file",
     [](const Album& a, std::string& b) {
         NextWord(100, [](const Album& s) { return static_cast<std::int32_t>(s.Built.Bytes.size() + 1000); })(a, b);
         return Range(0, 101);
     },
     1},
    // The store reads on round the loop: pages that OUT does not hold.
    {"a next-page word naming an earlier page",
     NextWord(100, [](const Album& a) { return static_cast<std::int32_t>(a.Begin(40)); }), 1},
    {"the page count too small", IndexWord(0, 120), 0},
    {"the page count too large", IndexWord(0, Pages + 50), 1},
    {"the first page offset wrong", IndexWord(1, 77), 0},
    {"the last page offset wrong", IndexWord(2, 77), 0},
    {"the first page offset inside page 1",
     [](const Album& a, std::string& b) {
         b.replace(static_cast<std::size_t>(a.Built.IndexOffset + 4), 4,
                   Word(static_cast<std::int32_t>(a.Begin(0) + 4)));
         return Every();
     },
     0},
    {"512 bytes zeroed",
     [](const Album& a, std::string& b) { return Overwrite(a, b, Middle(a), std::string(512, '\0')); }, 1},
    // What is left of the record reads as an empty page that links on.
    {"512 bytes zeroed from a record's mask value on",
     [](const Album& a, std::string& b) { return Overwrite(a, b, a.Begin(a.InFile(10)) + 3, std::string(512, '\0')); },
     1},
    {"4 KiB zeroed",
     [](const Album& a, std::string& b) { return Overwrite(a, b, Middle(a) - 2000, std::string(4096, '\0')); }, 1},
    {"64 KiB of random bytes",
     [](const Album& a, std::string& b) { return Overwrite(a, b, Middle(a) - 30000, RandomBytes(65536)); }, 1},
    {"another album's records",
     [](const Album& a, std::string& b) {
         return Overwrite(a, b, Middle(a) - 3000, OtherAlbumsRecords().substr(7, 6000));
     },
     1},
    {"the signature damaged",
     [](const Album&, std::string& b) {
         b[3] = 'X';
         return Every();
     },
     1},
    {"an element of the album section damaged",
     [](const Album&, std::string& b) {
         // AlbumText1's length word, far outside what a text may hold.
         b.replace(14, 4, Word(100000));
         return Every();
     },
     1},
};

void ExpectSalvage(const Album& album, const std::string& damaged, const std::vector<int>& mustComeBack, int status) {
    TempDir dir;
    dir.Write("damaged.vab", damaged);
    const VabinfoRun run = RunVabinfoOn({"--salvage", dir.Path("damaged.vab"), dir.Path("out.vab")});
    EXPECT_EQ(run.Status, status) << run.Out << run.Err;
    EXPECT_EQ(dir.Read("damaged.vab"), damaged) << "the damaged album is never written";
    ASSERT_TRUE(dir.Exists("out.vab")) << run.Out << run.Err;
    EXPECT_FALSE(dir.Exists("out.vab.new"));
    EXPECT_TRUE(CheckBytes(dir.Read("out.vab")).Damage.empty()) << "OUT is sound";
    OpenedAlbum out(dir.Read("out.vab"));
    ASSERT_TRUE(out.Result);
    const std::vector<std::string> pages = ReadAllPages(out.Album);
    // Every page of OUT is one of the album's, in the album's order.
    std::vector<int> came;
    for (const std::string& page : pages) {
        const auto at = std::find(album.Described.begin(), album.Described.end(), page);
        ASSERT_NE(at, album.Described.end()) << "a page that was not in the album: " << page << "\n" << run.Out;
        came.push_back(static_cast<int>(at - album.Described.begin()));
    }
    EXPECT_TRUE(std::is_sorted(came.begin(), came.end())) << run.Out;
    for (int n : mustComeBack)
        EXPECT_NE(std::find(came.begin(), came.end(), n), came.end()) << "page " << n + 1 << " is lost\n" << run.Out;
    TakeMessages();
}

class Salvage : public testing::TestWithParam<std::tuple<Layout, Damage>> {};

// The pages before the first that is not promised, in page order; before
// the page whose next-page word a damage changed too.
std::vector<int> ChainRun(const Album& album, const std::string& damaged, const std::vector<int>& promised) {
    std::vector<int> run;
    for (int n : promised) {
        if (n != static_cast<int>(run.size()))
            break;
        run.push_back(n);
        if (album.Built.Bytes.compare(static_cast<std::size_t>(album.Begin(n)), 4, damaged,
                                      static_cast<std::size_t>(album.Begin(n)), 4) != 0)
            break;
    }
    return run;
}

TEST_P(Salvage, GetsBackEveryReadablePageAndNoOther) {
    const auto& [layout, damage] = GetParam();
    const Album album(2, layout);
    std::string bytes = album.Built.Bytes;
    std::vector<int> mustComeBack = damage.Apply(album, bytes);
    int status = damage.Status;
    if (layout == Layout::Backwards && bytes.size() >= album.Built.Bytes.size() &&
        bytes.compare(0, static_cast<std::size_t>(album.Built.DataOffset), album.Built.Bytes, 0,
                      static_cast<std::size_t>(album.Built.DataOffset)) == 0) {
        mustComeBack = ChainRun(album, bytes, mustComeBack);
        status = damage.BackwardsStatus < 0 ? status : damage.BackwardsStatus;
    } else if (layout == Layout::Backwards) {
        mustComeBack.clear();
    }
    ExpectSalvage(album, bytes, mustComeBack, status);
}

std::string DamageName(const testing::TestParamInfo<std::tuple<Layout, Damage>>& info) {
    const char* const layouts[] = {"InOrder_", "Backwards_", "Shuffled_"};
    std::string name = layouts[static_cast<int>(std::get<0>(info.param))];
    for (const char c : std::string(std::get<1>(info.param).Name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Damages, Salvage,
                         testing::Combine(testing::Values(Layout::InOrder, Layout::Backwards),
                                          testing::ValuesIn(Version2Damages)),
                         DamageName);

// Records in no order come back in page order where one break leaves the
// chain and a single run of links.
std::vector<Damage> OneBreak() {
    std::vector<Damage> damages;
    for (const Damage& damage : Version2Damages)
        if (std::string(damage.Name).find("next-page word") != std::string::npos ||
            std::string(damage.Name).find("offset") != std::string::npos ||
            std::string(damage.Name).find("page count") != std::string::npos || std::string(damage.Name) == "none")
            damages.push_back(damage);
    return damages;
}

INSTANTIATE_TEST_SUITE_P(OneBreak, Salvage,
                         testing::Combine(testing::Values(Layout::Shuffled), testing::ValuesIn(OneBreak())),
                         DamageName);

TEST(SalvageVersion1, TakesTheTableEntriesThatReadAndTheRecordsBetweenThem) {
    const Album album(1, Layout::InOrder);
    std::string bytes = album.Built.Bytes;
    // Entries 10 to 19 of the offset table zeroed.
    bytes.replace(static_cast<std::size_t>(album.Built.IndexOffset + 4 * 11), 40, std::string(40, '\0'));
    // The table holds 100 entries: pages after the 100th are out of its reach.
    ExpectSalvage(album, bytes, Range(0, 100), 1);
}

// A record that reads but is not in the form the writer gives it, here a
// text that holds a zero byte, is taken only where the chain goes on
// through it: its next page reads, or it is the last page.
struct OtherFormCase {
    const char* Name;
    bool NextWordBroken;
    std::vector<int> PagesBack;
};

class SalvageOfAnotherForm : public testing::TestWithParam<OtherFormCase> {};

TEST_P(SalvageOfAnotherForm, TakesTheRecordOnlyWhereTheChainGoesOnThroughIt) {
    FixtureAlbum a = FullAlbum(2, 3);
    a.Pages[1].Slots[0].Texts[1] = std::string("zero\0byte", 9);
    const BuiltAlbum built = BuildAlbum(a);
    const std::vector<std::string> saved = DescribeAll(SavedForm(a).Pages);
    std::string bytes = built.Bytes;
    if (GetParam().NextWordBroken)
        bytes.replace(static_cast<std::size_t>(built.PageOffsets[1]), 4, Word(1 << 30));
    std::vector<std::string> back;
    for (const int page : GetParam().PagesBack)
        back.push_back(saved[static_cast<std::size_t>(page)]);
    TempDir dir;
    dir.Write("album.vab", bytes);
    const VabinfoRun run = RunVabinfoOn({"--salvage", dir.Path("album.vab"), dir.Path("out.vab")});
    OpenedAlbum out(dir.Read("out.vab"));
    ASSERT_TRUE(out.Result) << run.Out;
    EXPECT_EQ(ReadAllPages(out.Album), back) << run.Out;
    TakeMessages();
}

INSTANTIATE_TEST_SUITE_P(Chains, SalvageOfAnotherForm,
                         testing::Values(OtherFormCase{"the chain goes on", false, {0, 1, 2}},
                                         OtherFormCase{"its next-page word broken", true, {0, 2}}),
                         CaseName());

struct SoundAlbumCase {
    const char* Name;
    FixtureAlbum Album;
};

class SalvageOfSoundAlbum : public testing::TestWithParam<SoundAlbumCase> {};

TEST_P(SalvageOfSoundAlbum, GivesTheBytesOfItsSave) {
    const FixtureAlbum& a = GetParam().Album;
    TempDir dir;
    dir.Write("album.vab", BuildAlbum(a).Bytes);
    const VabinfoRun run = RunVabinfoOn({"--salvage", dir.Path("album.vab"), dir.Path("out.vab")});
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_EQ(dir.Read("out.vab"), BuildAlbum(SavedForm(a)).Bytes);
    TakeMessages();
}

// The worked example's album list is empty, its page of one slot.
INSTANTIATE_TEST_SUITE_P(Sizes, SalvageOfSoundAlbum,
                         testing::Values(SoundAlbumCase{"no pages", FullAlbum(2, 0)},
                                         SoundAlbumCase{"one page", FullAlbum(2, 1)},
                                         SoundAlbumCase{"three pages", FullAlbum(2, 3)},
                                         SoundAlbumCase{"the worked example", WorkedExample()}),
                         CaseName());

TEST(SalvageReport, TellsWhatWasReadSkippedAndMissingAsJson) {
    const Album album(2, Layout::InOrder);
    std::string bytes = album.Built.Bytes;
    const std::int64_t zeroed = album.Begin(10) + 3;
    Overwrite(album, bytes, zeroed, std::string(512, '\0'));
    TempDir dir;
    dir.Write("damaged.vab", bytes);
    const VabinfoRun run = RunVabinfoOn({"--salvage", "--json", dir.Path("damaged.vab"), dir.Path("out.vab")});
    EXPECT_EQ(run.Status, 1);
    const JsonValue report = ParseJson(run.Out);
    EXPECT_TRUE(report["Made"].Boolean);
    EXPECT_EQ(report["FormatVersion"].Number, 2);
    EXPECT_EQ(report["ElementsDefaulted"].Elements.size(), 0u);
    EXPECT_EQ(report["IndexOffset"].Number, album.Built.IndexOffset);
    EXPECT_EQ(report["PageCount"].Number, Pages);
    const std::vector<int> untouched = Untouched(album, zeroed, zeroed + 512);
    EXPECT_EQ(report["PagesFromIndex"].Number, 10);
    EXPECT_EQ(report["PagesFromSearch"].Number, static_cast<std::int64_t>(untouched.size()) - 10);
    EXPECT_EQ(report["PagesMissing"].Number, Pages - static_cast<std::int64_t>(untouched.size()));
    ASSERT_EQ(report["Skipped"].Elements.size(), 1u);
    // The lost records' bytes, the zeros among them.
    const JsonValue& skipped = report["Skipped"][0];
    EXPECT_EQ(skipped["Begin"].Number, album.Begin(10));
    EXPECT_EQ(skipped["End"].Number, album.Begin(untouched[10]));
    EXPECT_EQ(skipped["Why"].String, "no page record that its links confirm");
    EXPECT_FALSE(report["Whole"].Boolean);
    TakeMessages();
}

struct RefusalCase {
    const char* Name;
    const char* In;
    const char* Out;
    const char* Told;
};

// A folder of files that are no album and of what may lie at OUT or
// beside it.
class SalvageRefuses : public testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override {
        Dir.Write("text.vab", "this is no album at all, only some words of text in a file");
        Dir.Write("empty.vab", "");
        Dir.Write("album.vab", BuildAlbum(FullAlbum(2, 2)).Bytes);
        Dir.Write("there.vab", "someone's file");
        std::filesystem::create_directory(Dir.Root / "blocked.vab.new");
        std::filesystem::create_directory(Dir.Root / "folder.vab");
    }
    void TearDown() override { TakeMessages(); }

    TempDir Dir;
};

// The refusal once, on standard error; standard output holds the report
// alone, with --json its object; nothing is made, and what was there stays.
TEST_P(SalvageRefuses, WithoutMakingOrChangingAnything) {
    const RefusalCase& c = GetParam();
    const bool link = std::string(c.Out) == "link.vab";
    if (link) {
        std::error_code noLinks;
        std::filesystem::create_symlink(Dir.Root / "nowhere", Dir.Root / "link.vab", noLinks);
        if (noLinks)
            GTEST_SKIP() << "the system lets the test make no links";
    }
    const VabinfoRun run = RunVabinfoOn({"--salvage", Dir.Path(c.In), Dir.Path(c.Out)});
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find(c.Told), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find(c.Told), run.Err.rfind(c.Told)) << run.Err;
    EXPECT_EQ(run.Out.find(c.Told), std::string::npos) << run.Out;
    const VabinfoRun json = RunVabinfoOn({"--salvage", "--json", Dir.Path(c.In), Dir.Path(c.Out)});
    EXPECT_EQ(json.Status, 2);
    EXPECT_EQ(json.Err, run.Err);
    EXPECT_FALSE(ParseJson(json.Out)["Made"].Boolean) << json.Out;
    EXPECT_FALSE(Dir.Exists("out.vab"));
    EXPECT_FALSE(Dir.Exists("out.vab.new"));
    EXPECT_FALSE(Dir.Exists("blocked.vab"));
    EXPECT_TRUE(std::filesystem::is_directory(Dir.Root / "blocked.vab.new"));
    EXPECT_EQ(Dir.Read("there.vab"), "someone's file");
    EXPECT_TRUE(std::filesystem::is_directory(Dir.Root / "folder.vab"));
    EXPECT_TRUE(!link || std::filesystem::is_symlink(Dir.Root / "link.vab"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SalvageRefuses,
                         testing::Values(RefusalCase{"text", "text.vab", "out.vab", "not an album"},
                                         RefusalCase{"empty", "empty.vab", "out.vab", "not an album"},
                                         RefusalCase{"a file at out", "album.vab", "there.vab", "(a file)"},
                                         RefusalCase{"a folder at out", "album.vab", "folder.vab", "(a folder)"},
                                         RefusalCase{"a folder beside out", "album.vab", "blocked.vab",
                                                     "blocked.vab.new cannot be made"},
                                         RefusalCase{"a link at out", "album.vab", "link.vab", "(a link)"}),
                         CaseName());

// What a killed salvage left beside OUT goes.
TEST(SalvageBesideOut, RemovesWhatAKilledSalvageLeft) {
    TempDir dir;
    dir.Write("album.vab", BuildAlbum(FullAlbum(2, 2)).Bytes);
    dir.Write("left.vab.new", "left by a killed salvage");
    EXPECT_EQ(RunVabinfoOn({"--salvage", dir.Path("album.vab"), dir.Path("left.vab")}).Status, 0);
    EXPECT_TRUE(dir.Exists("left.vab"));
    EXPECT_FALSE(dir.Exists("left.vab.new"));
    TakeMessages();
}

TEST(SalvageCommandLine, WantsBothFilesAndJsonAlone) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--salvage", "a.vab"}, {"--salvage", "--check", "a.vab", "b.vab"}, {"a.vab", "b.vab"}}) {
        const VabinfoRun run = RunVabinfoOn(args);
        EXPECT_EQ(run.Status, 2);
        EXPECT_NE(run.Err.find("Usage: vabinfo"), std::string::npos);
    }
}

} // namespace
