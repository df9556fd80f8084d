// The records of the file being read that walks have seen, by their offsets,
// which tell a chain that loops. The file is cut into cells of about half
// its mean record, and each cell keeps where in it the first record seen
// there begins: one cache line an offset, wherever the chain runs, and one
// that a walk can fetch while it still reads the record that names it. A
// second record that begins in a cell, which only a record shorter than a
// cell brings, and a record beyond the cells go to an offset set; and so do
// the first records seen, until a walk runs long enough to pay for laying
// out the cells, so that opening a file costs the same whatever it holds.
#pragma once

#include <cstdint>
#include <vector>

#include "AlbumOffsetSet.h"

class TSeenRecords {
public:
    // Cells for a file of fileSize bytes that holds about pages records;
    // none seen.
    void Cover(std::int64_t fileSize, std::int32_t pages);
    // None seen.
    void Forget();

    // False for an offset seen already. Offsets are not negative.
    bool Insert(std::int32_t offset) {
        const std::size_t cell = CellOf(offset);
        if (cell >= Cells.size())
            return InsertOther(offset);
        const std::uint16_t place = PlaceOf(offset);
        if (Cells[cell] == 0) {
            Cells[cell] = place;
            return true;
        }
        return Cells[cell] != place && Others.Insert(offset);
    }
    // The offset that is likely inserted next: its cell is fetched meanwhile.
    void Foresee(std::int32_t offset) const {
        const std::size_t cell = CellOf(offset);
        if (offset >= 0 && cell < Cells.size())
            __builtin_prefetch(Cells.data() + cell);
    }

private:
    static constexpr int SmallestShift = 3;
    // Where an offset lies in its cell, plus one, takes 16 bits.
    static constexpr int LargestShift = 15;
    // The offsets held before the cells are laid out.
    static constexpr int LayAfter = 1024;

    std::size_t CellOf(std::int32_t offset) const { return static_cast<std::size_t>(offset) >> Shift; }
    std::uint16_t PlaceOf(std::int32_t offset) const {
        return static_cast<std::uint16_t>((offset & ((std::int32_t{1} << Shift) - 1)) + 1);
    }
    bool InsertOther(std::int32_t offset);
    void Lay();

    int Shift = SmallestShift;
    // The cells covered, laid out or not yet.
    std::size_t CellCount = 0;
    // Where the first record seen in each cell begins in it, plus one; 0
    // for none. Empty until laid out.
    std::vector<std::uint16_t> Cells;
    TOffsetSet Others;
    int HeldBeforeCells = 0;
};
