// The mask value of a version 2 page record: which slots the record holds
// and its page style, in one number. Every reader and writer of it takes
// these rules.
#pragma once

#include <cstdint>

#include "AlbumFormat.h"
#include "Vcl.h"

namespace AlbumFormat {

// A mask value is a sum of powers of two: one for each occupied slot (2 to
// the slot's number) and one for the page style, 2 to StyleRExponent for R
// or to StyleGExponent for G. The powers are those of the class library's
// IntPower, worked out once.
struct TMaskPowers {
    std::int32_t Of[StyleRExponent + 1];

    TMaskPowers() {
        for (int e = 0; e <= StyleRExponent; ++e)
            Of[e] = static_cast<std::int32_t>(IntPower(2.0, e));
    }
};
inline const TMaskPowers MaskPowers;

inline std::int32_t StyleBitsOf(std::uint8_t style) {
    if (style == StyleR)
        return MaskPowers.Of[StyleRExponent];
    if (style == StyleG)
        return MaskPowers.Of[StyleGExponent];
    return 0;
}

// Takes the page style off a mask value: R where its power fits, else G
// where its power fits, else M with nothing taken.
inline std::uint8_t TakeStyle(std::int32_t& value) {
    for (const std::uint8_t style : {StyleR, StyleG}) {
        if (value >= StyleBitsOf(style)) {
            value -= StyleBitsOf(style);
            return style;
        }
    }
    return StyleM;
}

// The slots that the rest of a mask value names: every power is taken off,
// greatest first, where it fits, and those below 2 to SlotCount set a slot's
// bit. Any value so names some of the nine slots.
inline std::int32_t SlotBitsOfValue(std::int32_t value) {
    std::int32_t bits = 0;
    for (int e = StyleRExponent; e >= 0; --e) {
        if (MaskPowers.Of[e] <= value) {
            if (e < SlotCount)
                bits |= 1 << e;
            value -= MaskPowers.Of[e];
        }
    }
    return bits;
}

// The slots whose blocks follow a mask value in a record.
inline std::int32_t SlotBitsOfMaskValue(std::int32_t value) {
    TakeStyle(value);
    return SlotBitsOfValue(value);
}

} // namespace AlbumFormat
