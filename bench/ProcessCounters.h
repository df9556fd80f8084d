// What the kernel counts for this process: bytes passed to the read and write
// system calls (/proc/self/io), and resident memory (/proc/self/status).
#pragma once

#include <cstdint>

struct IoTotals {
    std::int64_t BytesRead = 0;
    std::int64_t BytesWritten = 0;
    std::int64_t Reads = 0;
    std::int64_t Writes = 0;
};

// The totals so far, less what reading them has cost itself.
IoTotals ProcessIo();
IoTotals operator-(const IoTotals& after, const IoTotals& before);
IoTotals& operator+=(IoTotals& total, const IoTotals& more);

// Resident memory now and at its peak since the last ResetPeakMemory, in bytes.
std::int64_t ResidentMemory();
std::int64_t PeakMemory();
void ResetPeakMemory();
