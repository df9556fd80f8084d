// The floor of a walk of an album whose records lie in no order: the record
// of every page, in page order, each read with one call of the platform's
// ReadAt sized to it (up to the next record in the file), as the store reads
// a record far from what it holds, with nothing else done; then the same
// with each offset learned as the page index learns it, as a walk must to
// tell a chain that loops. Prints the fastest of five rounds of
// each, in milliseconds.
//
//     record_reads ALBUM
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "AlbumOffsetSet.h"
#include "AlbumSeenRecords.h"
#include "Albumdef.h"
#include "Files.h"

namespace {

struct Record {
    std::int64_t Offset;
    std::size_t Size;
};

// Every page's record, in page order.
bool RecordsOf(const char* path, std::vector<Record>& records, std::int64_t& fileSize) {
    TAlbumDef album;
    if (!album.OpenAlbumReadOnly(path) || !album.CompletePageIndex())
        return false;
    fileSize = FileSizeOf(album.AlbumFile);
    TOffsetSet offsets;
    for (int i = 0; i < album.PageOffsets->Count(); ++i)
        offsets.Insert(static_cast<std::int32_t>(album.PageOffsets->Get(i)));
    for (int i = 0; i < album.PageOffsets->Count(); ++i) {
        const auto offset = static_cast<std::int32_t>(album.PageOffsets->Get(i));
        std::int32_t next = 0;
        const std::int64_t end = offsets.Following(offset, next) ? next : fileSize;
        records.push_back({offset, static_cast<std::size_t>(end - offset)});
    }
    return true;
}

// The fastest of five rounds of reading every record, learning each offset
// too when learn says so.
double FastestRound(std::FILE* file, std::int64_t fileSize, const std::vector<Record>& records, bool learn) {
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    double fastest = 0;
    for (int round = 0; round < 5; ++round) {
        TSeenRecords learned;
        learned.Cover(fileSize, static_cast<std::int32_t>(records.size()));
        const auto start = std::chrono::steady_clock::now();
        for (const Record& record : records) {
            if (ReadAt(file, record.Offset, buffer.data(), std::min(record.Size, buffer.size())) == 0)
                return -1;
            if (learn && !learned.Insert(static_cast<std::int32_t>(record.Offset)))
                return -1;
        }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        fastest = round == 0 ? took.count() : std::min(fastest, took.count());
    }
    return fastest;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<Record> records;
    std::int64_t fileSize = 0;
    if (argc != 2 || !RecordsOf(argv[1], records, fileSize)) {
        std::fputs("usage: record_reads ALBUM (a version 2 album whose chain is whole)\n", stderr);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file)
        return 1;
    const double read = FastestRound(file, fileSize, records, false);
    const double learned = FastestRound(file, fileSize, records, true);
    if (read < 0 || learned < 0)
        return 1;
    std::printf("%.1f %.1f\n", read, learned);
    return 0;
}
