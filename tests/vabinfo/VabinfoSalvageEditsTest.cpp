// vabinfo --salvage on albums as years of edits leave them: saved in page
// order, then pages grown and written at the end of the file by the store's
// own calls, some again and again, each version of a page told apart by a
// field of its own; a large one; and layouts that only a hand makes. Each is
// damaged as disks and file systems damage files, on several seeds, and
// every OUT is judged against the album's current pages: no older version,
// no page twice, no page of another album, a sound file whole with exit 0,
// exit 0 never while a page the store reads is missing. The share of the
// untouched current pages that came back is printed per kind of damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "AlbumFixture.h"
#include "AlbumFormat.h"
#include "AlbumTesting.h"
#include "JsonReader.h"
#include "RecordedMessages.h"
#include "TempDir.h"
#include "VabinfoTesting.h"

namespace {

constexpr std::int64_t Block = 4096;

struct Subject {
    std::string Name;
    std::string Bytes;
    // The file part way through its edits; the file itself for a hand-built one.
    std::string Older;
    std::int64_t IndexOffset = 0, DataOffset = 0;
    // Where the part of the file still in page order ends.
    std::int64_t InOrderEnd = 0;
    // The current pages, in page order, and where their records lie.
    std::vector<std::string> Current;
    std::vector<std::pair<std::int64_t, std::int64_t>> Records;
    // Every version of every page ever written, with its page (0 first).
    std::map<std::string, int> Versions;
};

void SetCurrentPage(TAlbumDef& album, const FixturePage& page) {
    album.PageStyle = page.Style;
    for (const FixtureSlot& slot : page.Slots) {
        for (int k = 0; k < AlbumFormat::SlotTextCount; ++k)
            album.SlotText[k][slot.Slot] = slot.Texts[static_cast<std::size_t>(k)];
        if (!album.SlotList[slot.Slot])
            album.SlotList[slot.Slot] = new TStringList;
        album.SlotList[slot.Slot]->Clear();
        for (const std::string& text : slot.List)
            album.SlotList[slot.Slot]->Add(text);
    }
}

// The current pages and their records, as the store reads the file.
void ReadCurrent(Subject& subject, const AnsiString& path) {
    TAlbumDef album;
    ASSERT_TRUE(album.OpenAlbum(path));
    ASSERT_TRUE(album.CompletePageIndex());
    const std::vector<std::int32_t> offsets = OffsetsOf(album);
    for (std::int32_t n = 1; n <= album.PageCount; ++n) {
        ASSERT_TRUE(album.ReadPage(n));
        const FixturePage page = CurrentPageOf(album);
        subject.Current.push_back(Describe(page));
        const std::int64_t begin = offsets[static_cast<std::size_t>(n - 1)];
        subject.Records.emplace_back(begin, begin + RecordLength(2, page));
        subject.Versions.emplace(subject.Current.back(), n - 1);
    }
}

FixtureAlbum Saved(int pages) {
    FixtureAlbum a = FullAlbum(2, pages);
    return SavedForm(a);
}

// One edit of page n: a field that tells its version apart, and a length
// that makes it move to the end of the file.
void Edit(TAlbumDef& album, std::int32_t n, int version, std::mt19937& random) {
    ASSERT_TRUE(album.ReadPage(n));
    album.SlotText[3][0] = "p" + std::to_string(n) + " version " + std::to_string(version) +
                           std::string(static_cast<std::size_t>(random() % 80), '+');
    if (n == album.PageCount) {
        ASSERT_TRUE(album.StorePage(n));
        return;
    }
    ASSERT_EQ(std::fseek(album.AlbumFile, 0, SEEK_END), 0);
    ASSERT_TRUE(album.WritePage(n, album.AlbumFile));
}

void Grow(TAlbumDef& album, int version) {
    const std::int32_t n = album.PageCount + 1;
    ASSERT_TRUE(album.ReadPage(n));
    FixturePage page = SamplePage(n);
    page.Slots[0].Texts[3] = "p" + std::to_string(n) + " version " + std::to_string(version);
    SetCurrentPage(album, page);
    ASSERT_TRUE(album.StorePage(n));
}

// Saved in page order, then grown by new pages and edited at the end over
// years: edits fall on any page, and most often on a few.
Subject Edited(const std::string& name, int saved, int grown, int edits, unsigned seed) {
    Subject subject;
    subject.Name = name;
    const BuiltAlbum built = BuildAlbum(Saved(saved));
    subject.IndexOffset = built.IndexOffset;
    subject.DataOffset = built.DataOffset;
    subject.InOrderEnd = static_cast<std::int64_t>(built.Bytes.size());
    TempDir dir;
    dir.Write("album.vab", built.Bytes);
    std::mt19937 random(seed);
    std::vector<bool> grows(static_cast<std::size_t>(grown), true);
    grows.resize(static_cast<std::size_t>(grown + edits), false);
    std::shuffle(grows.begin(), grows.end(), random);
    {
        TAlbumDef album;
        EXPECT_TRUE(album.OpenAlbum(dir.Path("album.vab")));
        for (std::size_t i = 0; i < grows.size(); ++i) {
            if (i == grows.size() / 2)
                subject.Older = dir.Read("album.vab");
            const int version = static_cast<int>(i) + 1;
            if (grows[i]) {
                Grow(album, version);
            } else {
                const std::int32_t hot = static_cast<std::int32_t>(1 + random() % 12) * 97;
                const auto n = random() % 3 == 0 ? std::min(hot, album.PageCount)
                                                 : static_cast<std::int32_t>(1 + random() % album.PageCount);
                Edit(album, n, version, random);
            }
            subject.Versions.emplace(Describe(CurrentPageOf(album)), album.CurrentPage - 1);
        }
    }
    subject.Bytes = dir.Read("album.vab");
    ReadCurrent(subject, dir.Path("album.vab"));
    const std::vector<FixturePage> first = Saved(saved).Pages;
    for (std::size_t i = 0; i < first.size(); ++i)
        subject.Versions.emplace(Describe(first[i]), static_cast<int>(i));
    EXPECT_TRUE(CheckBytes(subject.Bytes).Damage.empty()) << name;
    TakeMessages();
    return subject;
}

enum class Between { Nothing, Zeros, LeftoverText, Junk };

// Layouts only a hand makes: records backwards, or in no order with bytes
// of no page between them.
Subject HandBuilt(const std::string& name, int pages, bool backwards, bool gaps) {
    FixtureAlbum a = Saved(pages);
    for (int i = 0; i < pages; ++i)
        a.PhysicalOrder.push_back(backwards ? pages - 1 - i : i);
    if (!backwards)
        std::shuffle(a.PhysicalOrder.begin(), a.PhysicalOrder.end(), std::mt19937(39));
    a.GapBeforeRecord = gaps ? 24 : 0;
    BuiltAlbum built = BuildAlbum(a);
    std::mt19937 random(39);
    for (std::size_t i = 0; gaps && i < built.PageOffsets.size(); ++i) {
        const auto at = static_cast<std::size_t>(built.PageOffsets[i] - 24);
        const auto between = static_cast<Between>(1 + i % 3);
        for (std::size_t k = 0; k < 24; ++k)
            built.Bytes[at + k] = between == Between::Zeros          ? '\0'
                                  : between == Between::LeftoverText ? "left over from a text  "[k % 23]
                                                                     : static_cast<char>(random());
    }
    Subject subject;
    subject.Name = name;
    subject.Bytes = subject.Older = built.Bytes;
    subject.IndexOffset = built.IndexOffset;
    subject.DataOffset = built.DataOffset;
    subject.InOrderEnd = backwards ? static_cast<std::int64_t>(built.Bytes.size()) : built.DataOffset;
    TempDir dir;
    dir.Write("album.vab", built.Bytes);
    ReadCurrent(subject, dir.Path("album.vab"));
    EXPECT_TRUE(CheckBytes(subject.Bytes).Damage.empty()) << name;
    TakeMessages();
    return subject;
}

const char* const SubjectNames[] = {"edited", "backwards", "no order, bytes between", "large"};

// Made once in a process, when a case wants it.
const Subject& SubjectOf(int i) {
    static std::map<int, Subject> made;
    const auto at = made.find(i);
    if (at != made.end())
        return at->second;
    const std::string name = SubjectNames[i];
    switch (i) {
    case 0:
        return made[i] = Edited(name, 1500, 900, 1600, 39);
    case 1:
        return made[i] = HandBuilt(name, 600, true, false);
    case 2:
        return made[i] = HandBuilt(name, 600, false, true);
    default:
        return made[i] = Edited(name, 60000, 3000, 3000, 41);
    }
}

std::string RandomBytes(std::mt19937& random, std::size_t count) {
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::int64_t Pick(std::mt19937& random, std::int64_t from, std::int64_t to) {
    return to <= from ? from : from + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(to - from));
}

std::int64_t PickBlock(std::mt19937& random, std::int64_t from, std::int64_t to, std::int64_t size) {
    return Pick(random, (from + size - 1) / size, std::max(from, to - size) / size) * size;
}

void ZeroBlock(std::string& bytes, std::int64_t at) {
    const auto begin = static_cast<std::size_t>(at);
    bytes.replace(begin, std::min<std::size_t>(Block, bytes.size() - begin),
                  std::min<std::size_t>(Block, bytes.size() - begin), '\0');
}

void FromOlder(const Subject& s, std::string& bytes, std::mt19937& random, std::int64_t size) {
    const std::int64_t at = PickBlock(random, s.DataOffset, static_cast<std::int64_t>(s.Older.size()), size);
    bytes.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(size),
                  s.Older.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(size)));
}

void FlipBits(std::string& bytes, std::mt19937& random, int count) {
    for (int i = 0; i < count; ++i)
        bytes[static_cast<std::size_t>(random() % bytes.size())] ^= static_cast<char>(1 << (random() % 8));
}

std::string AnotherAlbum() { return BuildAlbum(ForeignAlbum(300, "another album's page ", {"theirs"})).Bytes; }

struct Damage {
    const char* Name;
    std::function<void(const Subject&, std::string&, std::mt19937&)> Apply;
    // Changes bytes inside records as no rule can tell: what the store reads
    // of such a page may come back as it reads it.
    bool ChangesTexts = false;
};

const std::vector<Damage>& Damages() {
    static const std::vector<Damage> damages = {
        {"none", [](const Subject&, std::string&, std::mt19937&) {}},
        {"512 B of an older version",
         [](const Subject& s, std::string& b, std::mt19937& r) { FromOlder(s, b, r, 512); }},
        {"4 KiB of an older version",
         [](const Subject& s, std::string& b, std::mt19937& r) { FromOlder(s, b, r, Block); }},
        {"4 KiB zeroed in the part in page order",
         [](const Subject& s, std::string& b, std::mt19937& r) {
             ZeroBlock(b, PickBlock(r, s.DataOffset, s.InOrderEnd, Block));
         }},
        {"block 0 zeroed", [](const Subject&, std::string& b, std::mt19937&) { ZeroBlock(b, 0); }},
        {"3 blocks zeroed",
         [](const Subject& s, std::string& b, std::mt19937& r) {
             for (int i = 0; i < 3; ++i)
                 ZeroBlock(b, PickBlock(r, s.DataOffset, static_cast<std::int64_t>(b.size()), Block));
         }},
        {"10 blocks zeroed",
         [](const Subject& s, std::string& b, std::mt19937& r) {
             for (int i = 0; i < 10; ++i)
                 ZeroBlock(b, PickBlock(r, s.DataOffset, static_cast<std::int64_t>(b.size()), Block));
         }},
        {"cut inside the index header", [](const Subject& s, std::string& b,
                                           std::mt19937&) { b.resize(static_cast<std::size_t>(s.IndexOffset + 6)); }},
        {"cut inside a record",
         [](const Subject& s, std::string& b, std::mt19937& r) {
             const auto& record = s.Records[r() % s.Records.size()];
             b.resize(static_cast<std::size_t>((record.first + record.second) / 2));
         }},
        {"cut at a record's start",
         [](const Subject& s, std::string& b, std::mt19937& r) {
             b.resize(static_cast<std::size_t>(s.Records[r() % s.Records.size()].first));
         }},
        {"cut at a 4 KiB boundary",
         [](const Subject& s, std::string& b, std::mt19937& r) {
             b.resize(static_cast<std::size_t>(PickBlock(r, s.DataOffset, static_cast<std::int64_t>(b.size()), Block)));
         }},
        {"1 bit flipped", [](const Subject&, std::string& b, std::mt19937& r) { FlipBits(b, r, 1); }, true},
        {"8 bits flipped", [](const Subject&, std::string& b, std::mt19937& r) { FlipBits(b, r, 8); }, true},
        {"64 bits flipped", [](const Subject&, std::string& b, std::mt19937& r) { FlipBits(b, r, 64); }, true},
        {"4 KiB of another album from another offset",
         [](const Subject& s, std::string& b, std::mt19937& r) {
             static const std::string other = AnotherAlbum();
             const std::int64_t from = PickBlock(r, Block, static_cast<std::int64_t>(other.size()), Block);
             std::int64_t to = from;
             while (to == from)
                 to = PickBlock(r, s.DataOffset, static_cast<std::int64_t>(b.size()), Block);
             b.replace(static_cast<std::size_t>(to), Block, other.substr(static_cast<std::size_t>(from), Block));
         }},
        {"64 KiB of random bytes",
         [](const Subject& s, std::string& b, std::mt19937& r) {
             const std::int64_t at = Pick(r, s.DataOffset, static_cast<std::int64_t>(b.size()) - 65536);
             b.replace(static_cast<std::size_t>(at), 65536, RandomBytes(r, 65536));
         }},
        {"64 KiB copied from earlier",
         [](const Subject& s, std::string& b, std::mt19937& r) {
             const std::int64_t to = Pick(r, s.DataOffset + 65536, static_cast<std::int64_t>(b.size()) - 65536);
             const std::int64_t from = Pick(r, s.DataOffset, to - 65536);
             b.replace(static_cast<std::size_t>(to), 65536, b.substr(static_cast<std::size_t>(from), 65536));
         }},
        {"junk appended", [](const Subject&, std::string& b, std::mt19937& r) { b += RandomBytes(r, 10000); }},
        {"a second copy appended", [](const Subject&, std::string& b, std::mt19937&) { b += b; }},
    };
    return damages;
}

// The pages that the store reads from a file, in page order, to the first it cannot.
std::vector<std::string> StoreReads(const TempDir& dir, const std::string& name) {
    TAlbumDef album;
    std::vector<std::string> pages;
    if (album.OpenAlbumReadOnly(dir.Path(name)))
        for (std::int32_t n = 1; n <= album.PageCount && album.ReadPage(n); ++n)
            pages.push_back(Describe(CurrentPageOf(album)));
    return pages;
}

std::string SaveOf(const TempDir& dir, const std::string& name) {
    dir.Write("copy.vab", dir.Read(name));
    TAlbumDef album;
    EXPECT_TRUE(album.OpenAlbum(dir.Path("copy.vab")));
    EXPECT_TRUE(album.SaveAlbum(dir.Path("copy.vab"), dir.Path("saved.vab")));
    return dir.Read("saved.vab");
}

bool Untouched(const std::string& damaged, const std::string& sound, std::pair<std::int64_t, std::int64_t> record) {
    const auto begin = static_cast<std::size_t>(record.first),
               size = static_cast<std::size_t>(record.second - record.first);
    return begin + size <= damaged.size() && damaged.compare(begin, size, sound, begin, size) == 0;
}

// A page as the bits flipped in its record leave it: as long as a version,
// differing in a few bytes.
bool NearAVersion(const Subject& s, const std::string& page) {
    for (const auto& [version, n] : s.Versions) {
        if (version.size() != page.size())
            continue;
        std::size_t differ = 0;
        for (std::size_t i = 0; i < page.size() && differ <= 64; ++i)
            differ += version[i] != page[i];
        if (differ <= 64)
            return true;
    }
    return false;
}

// What came back of the untouched current pages, per kind of damage.
std::map<std::string, std::vector<double>>& Shares() {
    static std::map<std::string, std::vector<double>> shares;
    return shares;
}

constexpr double NoneUntouched = -1;

// Judges OUT; gives the share of the untouched current pages that came back.
double ExpectSalvageJudged(const Subject& s, const Damage& damage, const std::string& damaged) {
    TempDir dir;
    dir.Write("damaged.vab", damaged);
    const VabinfoRun run = RunVabinfoOn({"--salvage", dir.Path("damaged.vab"), dir.Path("out.vab")});
    const std::string what = s.Name + ", " + damage.Name + "\n" + run.Out + run.Err;
    EXPECT_EQ(dir.Read("damaged.vab"), damaged) << what;
    const bool sound = CheckBytes(damaged).Damage.empty();
    const std::vector<std::string> storeReads = StoreReads(dir, "damaged.vab");
    if (sound) {
        EXPECT_EQ(run.Status, 0) << what;
        EXPECT_TRUE(dir.Exists("out.vab") && dir.Read("out.vab") == SaveOf(dir, "damaged.vab")) << what;
    }
    TAlbumDef opened;
    EXPECT_TRUE(run.Status != 0 || opened.OpenAlbumReadOnly(dir.Path("damaged.vab")))
        << "exit 0 of a file whose signature, album section or index header does not read: " << what;
    if (!dir.Exists("out.vab")) {
        EXPECT_EQ(run.Status, 2) << what;
        TakeMessages();
        return 0;
    }
    EXPECT_TRUE(CheckBytes(dir.Read("out.vab")).Damage.empty()) << "OUT is sound: " << what;
    TAlbumDef out;
    EXPECT_TRUE(out.OpenAlbum(dir.Path("out.vab"))) << what;
    const std::vector<std::string> pages = ReadAllPages(out);
    const std::set<std::string> came(pages.begin(), pages.end()), read(storeReads.begin(), storeReads.end());
    std::set<int> identities;
    for (const std::string& page : pages) {
        const bool asRead = read.count(page) != 0;
        const auto version = s.Versions.find(page);
        if (version == s.Versions.end()) {
            EXPECT_TRUE(asRead || (damage.ChangesTexts && NearAVersion(s, page)))
                << "a page that was not in the album: " << page << "\n"
                << what;
            continue;
        }
        EXPECT_TRUE(identities.insert(version->second).second) << "page " << version->second + 1 << " twice: " << what;
        EXPECT_TRUE(asRead || s.Current[static_cast<std::size_t>(version->second)] == page)
            << "an older version of page " << version->second + 1 << ": " << page << "\n"
            << what;
    }
    for (const std::string& page : storeReads)
        EXPECT_TRUE(run.Status != 0 || came.count(page) == 1)
            << "exit 0 with a page the store reads missing: " << page << "\n"
            << what;
    // The chain's run, as far as it reads the album's current pages untouched.
    for (std::size_t n = 0;
         n < storeReads.size() && storeReads[n] == s.Current[n] && Untouched(damaged, s.Bytes, s.Records[n]); ++n)
        EXPECT_EQ(came.count(storeReads[n]), 1u) << "page " << n + 1 << " of the chain's run is lost: " << what;
    std::int64_t untouched = 0, back = 0;
    for (std::size_t n = 0; n < s.Current.size(); ++n)
        if (Untouched(damaged, s.Bytes, s.Records[n])) {
            ++untouched;
            back += static_cast<std::int64_t>(came.count(s.Current[n]));
        }
    TakeMessages();
    return untouched == 0 ? NoneUntouched : static_cast<double>(back) / static_cast<double>(untouched);
}

// An album, a kind of damage, and the seeds it is tried on.
class SalvageOfEditedAlbums : public testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(SalvageOfEditedAlbums, NeverTakesAnOlderVersionNorHidesALoss) {
    const auto [subject, damage, seeds] = GetParam();
    const Subject& s = SubjectOf(subject);
    const Damage& d = Damages()[static_cast<std::size_t>(damage)];
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<unsigned>(seed));
        std::string bytes = s.Bytes;
        d.Apply(s, bytes, random);
        const double share = ExpectSalvageJudged(s, d, bytes);
        if (share != NoneUntouched)
            Shares()[s.Name + ": " + d.Name].push_back(share);
        // A block lost where the records still lie in page order costs only
        // the pages around it.
        const bool edited = s.Name == "edited" || s.Name == "large";
        EXPECT_TRUE(!edited || std::string(d.Name) != "4 KiB zeroed in the part in page order" || share >= 0.99)
            << s.Name << " seed " << seed << ": " << share;
    }
}

std::string CaseName(const testing::TestParamInfo<std::tuple<int, int, int>>& info) {
    std::string name = std::string(SubjectNames[std::get<0>(info.param)]) + "_" +
                       Damages()[static_cast<std::size_t>(std::get<1>(info.param))].Name;
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Damages, SalvageOfEditedAlbums,
                         testing::Combine(testing::Range(0, 3), testing::Range(0, static_cast<int>(Damages().size())),
                                          testing::Values(3)),
                         CaseName);

// The large album, of tens of MB, on one seed of the kinds of damage that
// cost most.
INSTANTIATE_TEST_SUITE_P(Large, SalvageOfEditedAlbums,
                         testing::Combine(testing::Values(3), testing::Values(0, 2, 3, 4, 6, 10, 13, 18),
                                          testing::Values(1)),
                         CaseName);

// The older versions that the rules leave, and the zeros among them, are
// told as ambiguous ranges.
TEST(SalvageReportOfAnEditedAlbum, TellsTheRecordsNothingTakenConfirmsAsAmbiguous) {
    const Subject& s = SubjectOf(0);
    std::string bytes = s.Bytes;
    ZeroBlock(bytes, (s.InOrderEnd / 2 / Block) * Block);
    TempDir dir;
    dir.Write("damaged.vab", bytes);
    const VabinfoRun run = RunVabinfoOn({"--salvage", "--json", dir.Path("damaged.vab"), dir.Path("out.vab")});
    EXPECT_EQ(run.Status, 1);
    const JsonValue report = ParseJson(run.Out);
    std::set<std::string> why;
    for (const JsonValue& skipped : report["Skipped"].Elements)
        why.insert(skipped["Why"].String.substr(0, 10));
    EXPECT_EQ(why, std::set<std::string>{"ambiguous:"}) << run.Out;
    TakeMessages();
}

// Printed for docs/salvage.md: the least and the median share per damage.
class SharesPrinter : public testing::Environment {
public:
    void TearDown() override {
        for (auto& [name, shares] : Shares()) {
            std::sort(shares.begin(), shares.end());
            std::cout << std::left << std::setw(72) << name << std::fixed << std::setprecision(4) << shares.front()
                      << "  " << shares[shares.size() / 2] << "  (" << shares.size() << " runs)\n";
        }
    }
};

const auto* const Printer = testing::AddGlobalTestEnvironment(new SharesPrinter);

} // namespace
