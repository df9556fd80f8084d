// The offsets of a file's page records learned so far, which tell a chain
// that loops. A sound file's chain leads ever further into the file, so the
// offsets nearly always come in ascending order: those are kept in a sorted
// list, four bytes each, where a new offset beyond the last needs no search.
// Offsets that come out of order go to a hash set.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

class TOffsetSet {
public:
    bool Contains(std::int32_t offset) const;
    void Insert(std::int32_t offset);
    void Clear();

private:
    std::vector<std::int32_t> Ascending;
    std::unordered_set<std::int32_t> OutOfOrder;
};
