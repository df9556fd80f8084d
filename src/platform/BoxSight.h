// Whether a message box can be seen by anybody: the Windows build asks this
// once, before its first message, since a box on a desktop that nobody sees
// (a service's window station, session 0) waits for ever for its click.
#pragma once

#include <cstdint>
#include <optional>

// The window station flag of a station whose desktops are shown (WSF_VISIBLE).
constexpr std::uint32_t VisibleStationFlag = 0x0001u;

// What was read of the place where a box would appear; whatever could not be
// read stays empty.
struct TBoxSight {
    bool User32Loaded = false;
    bool HasWindowStation = false;
    std::optional<std::uint32_t> StationFlags;
    std::optional<std::uint32_t> SessionId;
};

// Seen only when everything read confirms it: user32 and a window station
// whose flags say it is visible, in a session other than 0 (the services').
bool BoxCanBeSeen(const TBoxSight& sight);
