// The form in which WritePage writes a page record, stated once. The writer
// keeps to it, and a version 2 record of the file being read that is whole
// and in this form is what reading it and writing it again would give back
// byte for byte: a save copies such a record as it lies.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "AlbumMaskValue.h"

struct TWrittenForm {
    // A slot is written when its first text is not empty.
    static bool SlotWritten(std::size_t firstTextLength) { return firstTextLength != 0; }

    // The written slots' bits and at most one style's.
    static bool MaskValue(std::int32_t value) {
        AlbumFormat::TakeStyle(value);
        return value >= 0 && value < AlbumFormat::MaskPowers.Of[AlbumFormat::SlotCount];
    }

    // The number of the list's strings.
    static bool ListCount(std::int32_t count) { return count >= 0; }

    // A text as its reader gives it back, which ends it at a zero byte. The
    // bytes up to end may be read with it, and only its own are looked at.
    static bool TextReadsWhole(const std::uint8_t* text, std::size_t length, const std::uint8_t* end) {
        return !HasZeroByte(text, length, end);
    }

private:
    // A machine word at a time, texts being short. The last word overlaps
    // the one before; a text shorter than a word is read with what follows
    // it, up to end.
    using MachineWord = std::size_t;
    static constexpr std::size_t WordSize = sizeof(MachineWord);
    static constexpr MachineWord LowBits = ~MachineWord{0} / 0xFF;
    static constexpr MachineWord HighBits = LowBits * 0x80;

    static bool HasZeroByte(const std::uint8_t* bytes, std::size_t count, const std::uint8_t* end) {
        if (count >= WordSize) {
            for (std::size_t i = 0; i + WordSize < count; i += WordSize)
                if (ZeroIn(bytes + i, HighBits))
                    return true;
            return ZeroIn(bytes + count - WordSize, HighBits);
        }
        if (static_cast<std::size_t>(end - bytes) >= WordSize)
            return ZeroIn(bytes, HighBitsOfFirst(count));
        return std::find(bytes, bytes + count, std::uint8_t{0}) != bytes + count;
    }

    // Whether one of the bytes of the word at bytes that marks picks (by its
    // high bit) is zero. Where a borrow could wrongly mark a byte, the record
    // is merely read and written instead of copied.
    static bool ZeroIn(const std::uint8_t* bytes, MachineWord marks) {
        MachineWord word = 0;
        std::memcpy(&word, bytes, WordSize);
        return ((word - LowBits) & ~word & marks) != 0;
    }

    // The high bits of the first count bytes of a word in memory, whatever
    // the byte order: a word's worth of marks, then as many bytes of none.
    struct TMarks {
        std::uint8_t Bytes[2 * WordSize] = {};
        constexpr TMarks() {
            for (std::size_t i = 0; i < WordSize; ++i)
                Bytes[i] = 0x80;
        }
    };
    static MachineWord HighBitsOfFirst(std::size_t count) {
        static constexpr TMarks Marks;
        MachineWord marks = 0;
        std::memcpy(&marks, Marks.Bytes + WordSize - count, WordSize);
        return marks;
    }
};
