// The offsets learned of a file, in the orders a chain may run: in order,
// backwards, shuffled, and into the middle of full chunks; close together,
// across 64 KiB boundaries, far apart and up to the top of the offsets a file
// may have; each against a plain sorted set.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "AlbumOffsetSet.h"
#include "CaseName.h"

namespace {

// More offsets than a few chunks hold.
constexpr std::int32_t Count = 5000;

// Whether the set holds offset: the least it holds beyond the byte before.
bool Holds(const TOffsetSet& set, std::int32_t offset) {
    std::int32_t following = 0;
    return set.Following(offset - 1, following) && following == offset;
}

std::vector<std::int32_t> Offsets(const std::string& order, std::int32_t apart) {
    std::vector<std::int32_t> offsets;
    for (std::int32_t i = 0; i < Count; ++i) {
        std::int32_t k = i;
        if (order == "backwards")
            k = Count - 1 - i;
        else if (order == "shuffled")
            k = i * 7919 % Count;
        else if (order == "halves interleaved")
            k = i % 2 == 0 ? i / 2 : Count / 2 + i / 2;
        offsets.push_back(100 + apart * k);
    }
    return offsets;
}

// How far apart the offsets lie, and the order they are inserted in.
using Spread = std::tuple<std::int32_t, const char*>;

class OffsetSetOf : public testing::TestWithParam<Spread> {};

TEST_P(OffsetSetOf, HoldsWhatWasInsertedAndTellsWhatFollows) {
    const auto& [apart, order] = GetParam();
    TOffsetSet set;
    std::set<std::int32_t> expected;
    for (std::int32_t offset : Offsets(order, apart)) {
        ASSERT_FALSE(Holds(set, offset)) << offset;
        ASSERT_TRUE(set.Insert(offset)) << offset;
        expected.insert(offset);
        // Inserting again changes nothing, and says so.
        ASSERT_FALSE(set.Insert(offset)) << offset;
    }
    std::vector<std::int32_t> probes{0, 65535, 65536, 100 + apart * Count};
    for (std::int32_t offset : expected)
        probes.insert(probes.end(), {offset - 65536, offset - 1, offset, offset + 1, offset + 65536});
    for (std::int32_t probe : probes) {
        ASSERT_EQ(Holds(set, probe), expected.count(probe) != 0) << probe;
        std::int32_t following = 0;
        const auto next = expected.upper_bound(probe);
        ASSERT_EQ(set.Following(probe, following), next != expected.end()) << probe;
        if (next != expected.end()) {
            ASSERT_EQ(following, *next) << probe;
        }
    }
    set.Clear();
    EXPECT_FALSE(Holds(set, 100));
}

std::string SpreadName(const testing::TestParamInfo<Spread>& info) {
    const auto& [apart, order] = info.param;
    return TestNameOf(std::to_string(apart) + " bytes apart, " + order);
}

const char* const Orders[] = {"in order", "backwards", "shuffled", "halves interleaved"};

INSTANTIATE_TEST_SUITE_P(OffsetSet, OffsetSetOf,
                         testing::Combine(testing::Values(10, 37, 70000, 400000), testing::ValuesIn(Orders)),
                         SpreadName);

} // namespace
