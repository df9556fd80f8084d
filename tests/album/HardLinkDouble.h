// A stand-in for the Windows backend's hard link, linked by tests only: it
// fails with the system error code that a test names, or makes the link.
#pragma once

#include <cstdint>

// Every later hard link fails with the code; 0 makes them again.
void FailHardLinks(std::uint32_t error);

// The hard links asked for since the last FailHardLinks.
int HardLinksAsked();
