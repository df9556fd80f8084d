// The page index against a plain model (the offsets in a vector, the records
// seen in a std::set), over chains that run through the file in order,
// backwards, shuffled, one way then the other, and with a few pages moved;
// with pages placed, moved and cut on the way; and with the records seen
// kept in cells of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "AlbumPageIndex.h"
#include "AlbumSeenRecords.h"
#include "CaseName.h"

namespace {

constexpr int Pages = 3000;
constexpr std::int32_t DataOffset = 100;
constexpr std::int64_t FileSize = 10 * (Pages + 100);

// The offsets of the pages, ten bytes apart, in the order the chain names them.
std::vector<std::int32_t> Chain(const std::string& layout) {
    std::vector<std::int32_t> slots(Pages);
    for (int i = 0; i < Pages; ++i)
        slots[static_cast<std::size_t>(i)] = i;
    if (layout == "backwards")
        std::reverse(slots.begin(), slots.end());
    else if (layout == "shuffled")
        std::shuffle(slots.begin(), slots.end(), std::mt19937(7));
    else if (layout == "rising then falling")
        std::reverse(slots.begin() + Pages / 2, slots.end());
    else if (layout == "a few moved")
        for (int i : {10, 700, 1500, 2999})
            std::swap(slots[static_cast<std::size_t>(i)], slots[static_cast<std::size_t>(i / 2)]);
    std::vector<std::int32_t> chain;
    for (int slot : slots)
        chain.push_back(DataOffset + 10 * slot);
    return chain;
}

struct Model {
    std::vector<std::int32_t> Offsets;
    std::set<std::int32_t> Seen;

    bool Learn(std::int32_t offset) {
        if (!Seen.insert(offset).second)
            return false;
        Offsets.push_back(offset);
        return true;
    }
    bool Place(int n, std::int32_t position, bool inReadFile) {
        if (n == static_cast<int>(Offsets.size()) + 1)
            Offsets.push_back(position);
        else if (Offsets[static_cast<std::size_t>(n - 1)] == position)
            return false;
        else
            Offsets[static_cast<std::size_t>(n - 1)] = position;
        if (inReadFile)
            Seen.insert(position);
        return true;
    }
    void Relearn() { Seen = std::set<std::int32_t>(Offsets.begin(), Offsets.end()); }
    void CutTo(int count) {
        if (static_cast<int>(Offsets.size()) <= count)
            return;
        Offsets.resize(static_cast<std::size_t>(count));
        Relearn();
    }
};

// After the chain is learned: the last page rewritten at the end of the file
// being read, a page of the middle moved there, a new page added there; the
// same in another file; a page added to the file being read again; a page
// placed where it lies; then the list cut, and learned afresh.
constexpr std::int32_t End = DataOffset + 10 * Pages;
const std::tuple<int, std::int32_t, bool> Places[] = {{Pages, End, true},           {Pages / 3, End + 10, true},
                                                      {Pages + 1, End + 20, true},  {Pages / 2, End + 30, false},
                                                      {Pages + 2, End + 40, false}, {Pages + 3, End + 50, true},
                                                      {Pages / 3, End + 10, true}};
constexpr int PlaceSteps = static_cast<int>(std::size(Places));
constexpr int Steps = PlaceSteps + 2;

template <typename Index> void Step(Index& index, int step) {
    if (step < PlaceSteps) {
        const auto& [n, position, inReadFile] = Places[step];
        index.Place(n, position, inReadFile);
    } else if (step == PlaceSteps) {
        index.CutTo(Pages / 4);
    } else {
        index.Relearn();
    }
}

// How the cells for the records seen are laid out: none, a cell for every
// record, cells for only the first half of the file, and cells that most
// records share.
struct Cells {
    const char* Name;
    std::int64_t FileSize;
    std::int32_t Pages;
};
const Cells Coverings[] = {{"no cells", -1, 0},
                           {"a cell a record", FileSize, Pages},
                           {"half the file", FileSize / 2, Pages},
                           {"shared", FileSize, 10}};

struct Index {
    explicit Index(const Cells& cells) {
        if (cells.FileSize >= 0)
            Pages.Cover(cells.FileSize, cells.Pages);
    }
    TList Offsets;
    TPageIndex Pages{Offsets};
    bool Learn(std::int32_t offset) { return Pages.Learn(offset, DataOffset, FileSize); }
    bool Place(int n, std::int32_t position, bool inReadFile) { return Pages.Place(n, position, inReadFile); }
    void CutTo(int count) { Pages.CutTo(count); }
    void Relearn() { Pages.Relearn(); }
};

const char* const Layouts[] = {"in order", "backwards", "shuffled", "rising then falling", "a few moved"};

// The cells, the chain's layout, and how many steps of Places follow the walk.
using IndexCase = std::tuple<Cells, const char*, int>;

class PageIndexAgainstTheModel : public testing::TestWithParam<IndexCase> {};

TEST_P(PageIndexAgainstTheModel, AgreesWithAPlainSet) {
    const auto& [cells, layout, steps] = GetParam();
    Index index(cells);
    Model model;
    const std::vector<std::int32_t> chain = Chain(layout);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        ASSERT_EQ(index.Learn(chain[i]), model.Learn(chain[i])) << "page " << i + 1;
        // A chain that loops back to any page learned is refused.
        if (i % 97 == 0) {
            ASSERT_FALSE(index.Learn(chain[i / 2])) << "page " << i + 1;
        }
    }
    for (int step = 0; step < steps; ++step) {
        Step(index, step);
        Step(model, step);
    }
    ASSERT_EQ(index.Offsets.Count(), static_cast<int>(model.Offsets.size()));
    for (int i = 0; i < index.Offsets.Count(); ++i)
        ASSERT_EQ(index.Offsets.Get(i), model.Offsets[static_cast<std::size_t>(i)]) << "page " << i + 1;
    const std::int32_t last = model.Seen.empty() ? 0 : *model.Seen.rbegin();
    for (std::int32_t probe = DataOffset; probe < FileSize - 4; probe += 5) {
        ASSERT_EQ(index.Pages.RecordFollows(probe), probe < last) << "at " << probe;
        // Which records were seen: learning each offset tells.
        ASSERT_EQ(index.Learn(probe), model.Learn(probe)) << "at " << probe;
    }
}

std::string IndexCaseName(const testing::TestParamInfo<IndexCase>& info) {
    const auto& [cells, layout, steps] = info.param;
    return TestNameOf(std::string(cells.Name) + ", " + layout + ", " + std::to_string(steps) + " steps");
}

INSTANTIATE_TEST_SUITE_P(PageIndex, PageIndexAgainstTheModel,
                         testing::Combine(testing::ValuesIn(Coverings), testing::ValuesIn(Layouts),
                                          testing::Range(0, Steps + 1)),
                         IndexCaseName);

TEST(PageIndex, PlacesAPageThatStaysWhereItLies) {
    Index index(Coverings[1]);
    ASSERT_TRUE(index.Learn(100));
    EXPECT_FALSE(index.Place(1, 100, true));
    EXPECT_TRUE(index.Place(1, 200, true));
}

// Offsets at both ends of a cell and of the next, in cells of the least
// size, of the greatest, and beyond the cells, once a walk has seen enough
// records elsewhere to lay the cells out: each is new once, and once more
// after the records seen are forgotten.
struct SeenFile {
    const char* Name;
    std::int64_t Size;
    std::int32_t Pages;
};

class SeenRecordsOfAFile : public testing::TestWithParam<SeenFile> {};

TEST_P(SeenRecordsOfAFile, TellsApartEveryOffsetOfACell) {
    const std::int32_t offsets[] = {0, 1, 7, 8, 32767, 32768, 65535, 65536, 1 << 20, (1 << 30) - 1};
    TSeenRecords seen;
    seen.Cover(GetParam().Size, GetParam().Pages);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int32_t i = 0; i < 2000; ++i)
            ASSERT_TRUE(seen.Insert((1 << 29) + i * 32768));
        for (std::int32_t offset : offsets)
            EXPECT_TRUE(seen.Insert(offset)) << offset;
        for (std::int32_t offset : offsets)
            EXPECT_FALSE(seen.Insert(offset)) << offset;
        seen.Forget();
    }
}

INSTANTIATE_TEST_SUITE_P(SeenRecords, SeenRecordsOfAFile,
                         testing::Values(SeenFile{"1 MiB, 2^30 pages, cells of the least size", 1 << 20, 1 << 30},
                                         SeenFile{"1 GiB, one page, cells of the greatest", 1 << 30, 1},
                                         SeenFile{"no cells", 0, 0}),
                         CaseName());

} // namespace
