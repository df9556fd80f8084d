// Reads the elements of an album file from bytes in memory, as far as they
// hold them, by the format's rules: the one cursor over a buffer, under the
// save's copy of a record as it lies and vabinfo's quick check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AlbumFormat.h"

class TAlbumCursor {
public:
    TAlbumCursor(const std::uint8_t* bytes, std::size_t available) : Bytes(bytes), Available(available) {}

    // How many bytes the elements read so far take.
    std::size_t Position() const { return At; }
    // Where the bytes held end.
    const std::uint8_t* End() const { return Bytes + Available; }

    // False where the bytes end first.
    bool Int32(std::int32_t& value) {
        if (Available - At < AlbumFormat::Int32Size)
            return false;
        value = AlbumFormat::GetInt32(Bytes + At);
        At += AlbumFormat::Int32Size;
        return true;
    }

    // A counted string's bytes, and their number in length; null where its
    // length is outside the rule or its bytes are not all held.
    const std::uint8_t* Text(std::size_t& length) {
        std::int32_t word = 0;
        if (!Int32(word) || !AlbumFormat::TextLengthFits(word) || static_cast<std::size_t>(word) > Available - At)
            return nullptr;
        const std::uint8_t* text = Bytes + At;
        length = static_cast<std::size_t>(word);
        At += length;
        return text;
    }

private:
    const std::uint8_t* Bytes;
    std::size_t Available;
    std::size_t At = 0;
};
