// Whether a message box can be seen, from what the Windows build reads
// before its first box. Session 0 cannot be reached under Wine, which runs
// everything in session 1: this table is where it is tested.
#include <gtest/gtest.h>

#include "BoxSight.h"

namespace {

struct SightCase {
    const char* Name;
    TBoxSight Sight;
    bool Seen;
};

TBoxSight Sight(bool user32, bool station, std::optional<std::uint32_t> flags, std::optional<std::uint32_t> session) {
    TBoxSight sight;
    sight.User32Loaded = user32;
    sight.HasWindowStation = station;
    sight.StationFlags = flags;
    sight.SessionId = session;
    return sight;
}

// A visible station also carries other flags' bits; only WSF_VISIBLE counts.
const std::uint32_t Visible = VisibleStationFlag | 0x100u;
const std::uint32_t Invisible = 0x100u;

const SightCase Cases[] = {
    {"a visible station in session 1", Sight(true, true, Visible, 1), true},
    {"a visible station in a later session", Sight(true, true, VisibleStationFlag, 7), true},
    {"an invisible station", Sight(true, true, Invisible, 1), false},
    {"no station", Sight(true, false, std::nullopt, 1), false},
    {"flags unreadable", Sight(true, true, std::nullopt, 1), false},
    {"session 0, the services'", Sight(true, true, Visible, 0), false},
    {"session unreadable", Sight(true, true, Visible, std::nullopt), false},
    {"user32 missing", Sight(false, false, std::nullopt, 1), false},
};

TEST(BoxSightTest, SeenOnlyWhenEverythingReadConfirmsIt) {
    for (const SightCase& c : Cases)
        EXPECT_EQ(BoxCanBeSeen(c.Sight), c.Seen) << c.Name;
}

} // namespace
