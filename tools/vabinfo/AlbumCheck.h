// A walk over the raw bytes of an album file that reports every
// inconsistency it meets, with the offset where it lies. The album store only
// answers true or false; this tells what is wrong and where.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct CheckFinding {
    std::int64_t Offset = 0;
    std::string Text;
};

struct CheckReport {
    // The format version of the signature; 0 for a file that is not an album.
    std::int32_t FileVersion = 0;
    std::int32_t PageCount = 0;
    // Each by its offset, those at one offset in the order found.
    std::vector<CheckFinding> Damage;
    // What the format allows but a reader may want to know, such as unused
    // bytes, by offset alike; a note is found after all damage.
    std::vector<CheckFinding> Notes;
};

// Reads the file where it lies, from its start, as an album of either
// version; nothing is kept of it but the extent of each record.
CheckReport CheckAlbum(std::FILE* file);
