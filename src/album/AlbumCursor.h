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

    // A list's count where the rule believes it, in a file that holds
    // fileLeft bytes from the cursor's first byte on.
    bool ListCount(std::int32_t& count, std::int64_t fileLeft) {
        const AlbumFormat::TListCount found =
            AlbumFormat::DecodeListCount(Bytes + At, Available - At, fileLeft - static_cast<std::int64_t>(At));
        if (!found.Believed())
            return false;
        count = found.Count;
        At += AlbumFormat::Int32Size;
        return true;
    }

    // A counted string's bytes, and their number in length; null where its
    // length is outside the rule or its bytes are not all held.
    const std::uint8_t* Text(std::size_t& length) {
        const AlbumFormat::TCountedString found = AlbumFormat::DecodeCountedString(Bytes + At, Available - At);
        if (!found.Whole())
            return nullptr;
        length = static_cast<std::size_t>(found.Length);
        At += found.Size;
        return found.Text;
    }

private:
    const std::uint8_t* Bytes;
    std::size_t Available;
    std::size_t At = 0;
};
