// The offsets learned of a file, in the orders a chain may run: in order,
// backwards, shuffled, and into the middle of full chunks; each against a
// plain sorted set.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "AlbumOffsetSet.h"

namespace {

// More offsets than a few chunks hold, ten bytes apart.
constexpr std::int32_t Count = 5000;

std::vector<std::int32_t> Offsets(const std::string& order) {
    std::vector<std::int32_t> offsets;
    for (std::int32_t i = 0; i < Count; ++i) {
        std::int32_t k = i;
        if (order == "backwards")
            k = Count - 1 - i;
        else if (order == "shuffled")
            k = i * 7919 % Count;
        else if (order == "halves interleaved")
            k = i % 2 == 0 ? i / 2 : Count / 2 + i / 2;
        offsets.push_back(100 + 10 * k);
    }
    return offsets;
}

TEST(OffsetSet, HoldsWhatWasInsertedAndTellsWhatFollowsInAnyOrder) {
    for (const char* order : {"in order", "backwards", "shuffled", "halves interleaved"}) {
        TOffsetSet set;
        std::set<std::int32_t> expected;
        for (std::int32_t offset : Offsets(order)) {
            ASSERT_FALSE(set.Contains(offset)) << order << " " << offset;
            set.Insert(offset);
            expected.insert(offset);
            // Inserting again changes nothing.
            set.Insert(offset);
        }
        for (std::int32_t probe = 0; probe <= 100 + 10 * Count; probe += 5) {
            ASSERT_EQ(set.Contains(probe), expected.count(probe) != 0) << order << " " << probe;
            std::int32_t following = 0;
            const auto next = expected.upper_bound(probe);
            ASSERT_EQ(set.Following(probe, following), next != expected.end()) << order << " " << probe;
            if (next != expected.end()) {
                ASSERT_EQ(following, *next) << order << " " << probe;
            }
        }
        set.Clear();
        EXPECT_FALSE(set.Contains(100)) << order;
    }
}

} // namespace
