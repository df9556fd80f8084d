// The page index against a plain model (the offsets in a vector, the records
// seen in a std::set), over chains that run through the file in order,
// backwards, shuffled, one way then the other, and with a few pages moved;
// with pages placed, moved and cut on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AlbumPageIndex.h"

namespace {

constexpr int Pages = 3000;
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
        chain.push_back(100 + 10 * slot);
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
    void Place(int n, std::int32_t position, bool inReadFile) {
        if (n == static_cast<int>(Offsets.size()) + 1)
            Offsets.push_back(position);
        else
            Offsets[static_cast<std::size_t>(n - 1)] = position;
        if (inReadFile)
            Seen.insert(position);
    }
    void Relearn() { Seen = std::set<std::int32_t>(Offsets.begin(), Offsets.end()); }
    void CutTo(int count) {
        if (static_cast<int>(Offsets.size()) <= count)
            return;
        Offsets.resize(static_cast<std::size_t>(count));
        Relearn();
    }
    std::size_t Extent(std::int32_t offset) const {
        const auto next = Seen.upper_bound(offset);
        return static_cast<std::size_t>((next == Seen.end() ? FileSize : *next) - offset);
    }
};

// Every offset the file may hold, with the bytes between them: what the index
// says of each, against the model.
void ExpectSame(const TPageIndex& index, const TList& offsets, const Model& model, const std::string& where) {
    ASSERT_EQ(offsets.Count(), static_cast<int>(model.Offsets.size())) << where;
    for (int i = 0; i < offsets.Count(); ++i)
        ASSERT_EQ(offsets.Get(i), model.Offsets[static_cast<std::size_t>(i)]) << where << " page " << i + 1;
    const std::int32_t last = model.Seen.empty() ? 0 : *model.Seen.rbegin();
    for (std::int32_t probe = 95; probe < FileSize - 4; probe += 5) {
        ASSERT_EQ(index.RecordExtent(probe, FileSize), model.Extent(probe)) << where << " at " << probe;
        ASSERT_EQ(index.RecordFollows(probe), probe < last) << where << " at " << probe;
    }
}

TEST(PageIndex, AgreesWithAPlainSetOnEveryLayout) {
    for (const char* layout : {"in order", "backwards", "shuffled", "rising then falling", "a few moved"}) {
        TList offsets;
        TPageIndex index(offsets);
        Model model;
        const std::vector<std::int32_t> chain = Chain(layout);
        for (std::size_t i = 0; i < chain.size(); ++i) {
            ASSERT_EQ(index.Learn(chain[i], 100, FileSize), model.Learn(chain[i])) << layout << " page " << i + 1;
            // A chain that loops back to any page learned is refused.
            if (i % 97 == 0) {
                ASSERT_FALSE(index.Learn(chain[i / 2], 100, FileSize)) << layout << " page " << i + 1;
            }
        }
        ExpectSame(index, offsets, model, std::string(layout) + ", learned");

        // The last page rewritten at the end of the file being read, a page
        // of the middle moved there, a new page added there; the same in
        // another file; then a page added to the file being read again.
        const std::int32_t end = 100 + 10 * Pages;
        for (const auto& [n, position, inReadFile] :
             {std::tuple{Pages, end, true}, std::tuple{Pages / 3, end + 10, true},
              std::tuple{Pages + 1, end + 20, true}, std::tuple{Pages / 2, end + 30, false},
              std::tuple{Pages + 2, end + 40, false}, std::tuple{Pages + 3, end + 50, true}}) {
            index.Place(n, position, inReadFile);
            model.Place(n, position, inReadFile);
            ExpectSame(index, offsets, model, std::string(layout) + ", page " + std::to_string(n) + " placed");
        }
        index.CutTo(Pages / 4);
        model.CutTo(Pages / 4);
        ExpectSame(index, offsets, model, std::string(layout) + ", cut");
        index.Relearn();
        model.Relearn();
        ExpectSame(index, offsets, model, std::string(layout) + ", relearned");
    }
}

TEST(PageIndex, PlacesAPageThatStaysWhereItLies) {
    TList offsets;
    TPageIndex index(offsets);
    ASSERT_TRUE(index.Learn(100, 100, FileSize));
    EXPECT_FALSE(index.Place(1, 100, true));
    EXPECT_TRUE(index.Place(1, 200, true));
}

} // namespace
