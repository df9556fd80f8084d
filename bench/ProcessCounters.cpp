/*
 * Picks numbers by field name out of the kernel's text files under /proc/self, through
 * ReadProcFile and FieldOf. A caller takes ProcessIo before and after some work and subtracts.
 * OwnReads carries over from call to call, so the cost of taking the first figures stays out of
 * the difference.
 */
#include "ProcessCounters.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Reads until read returns 0, since a /proc file gives no useful size beforehand.
std::string ReadProcFile(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
        throw std::runtime_error(std::string("cannot open ") + path);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

// Takes the first place where name stands before a colon. strtoll skips the blanks and stops at
// the unit: "VmRSS:   12 kB" gives 12, hence the callers' factor of 1024.
std::int64_t FieldOf(const std::string& text, const char* name) {
    const std::size_t at = text.find(std::string(name) + ":");
    if (at == std::string::npos)
        throw std::runtime_error(std::string("no field ") + name);
    return std::strtoll(text.c_str() + at + std::strlen(name) + 1, nullptr, 10);
}

// The bytes and calls spent on reading /proc/self/io, which it counts too.
IoTotals OwnReads;

} // namespace

IoTotals ProcessIo() {
    const std::string text = ReadProcFile("/proc/self/io");
    IoTotals totals{FieldOf(text, "rchar"), FieldOf(text, "wchar"), FieldOf(text, "syscr"), FieldOf(text, "syscw")};
    // OwnReads holds only the earlier calls here, so this comes before the call's own cost is
    // added.
    totals = totals - OwnReads;
    // This read shows up in the next one: the text once, then a read of nothing.
    OwnReads.BytesRead += static_cast<std::int64_t>(text.size());
    OwnReads.Reads += 2;
    return totals;
}

IoTotals operator-(const IoTotals& after, const IoTotals& before) {
    return {after.BytesRead - before.BytesRead, after.BytesWritten - before.BytesWritten, after.Reads - before.Reads,
            after.Writes - before.Writes};
}

IoTotals& operator+=(IoTotals& total, const IoTotals& more) {
    total.BytesRead += more.BytesRead;
    total.BytesWritten += more.BytesWritten;
    total.Reads += more.Reads;
    total.Writes += more.Writes;
    return total;
}

std::int64_t ResidentMemory() { return FieldOf(ReadProcFile("/proc/self/status"), "VmRSS") * 1024; }

std::int64_t PeakMemory() { return FieldOf(ReadProcFile("/proc/self/status"), "VmHWM") * 1024; }

// Writing 5 to clear_refs sets VmHWM back to the resident size of the moment.
void ResetPeakMemory() {
    const int fd = open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0 || write(fd, "5", 1) != 1)
        throw std::runtime_error("cannot reset the peak resident memory");
    close(fd);
}
