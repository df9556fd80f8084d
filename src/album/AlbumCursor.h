// Reads the elements of an album file from bytes in memory, as far as they
// hold them, by the format's rules: the one cursor over a buffer, under the
// save's copy of a record as it lies and vabinfo's quick check, and a source
// of the format's decodes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AlbumFormat.h"
#include "AlbumRecords.h"

class TAlbumCursor {
public:
    // The file holds fileLeft bytes from the first byte on, the bytes held
    // by default: a list's count is believed as far as they can hold it.
    TAlbumCursor(const std::uint8_t* bytes, std::size_t available)
        : TAlbumCursor(bytes, available, static_cast<std::int64_t>(available)) {}
    TAlbumCursor(const std::uint8_t* bytes, std::size_t available, std::int64_t fileLeft)
        : Bytes(bytes), Available(available), FileLeft(fileLeft) {}

    // How many bytes the elements read so far take.
    std::size_t Position() const { return At; }
    // Where the bytes held end.
    const std::uint8_t* End() const { return Bytes + Available; }
    // Whether a read failed as the bytes held ended first, where more of
    // the file may hold the element.
    bool EndedFirst() const { return Short; }

    // False where the bytes end first.
    bool Int32(std::int32_t& value) {
        if (Available - At < AlbumFormat::Int32Size)
            return Ended();
        value = AlbumFormat::GetInt32(Bytes + At);
        At += AlbumFormat::Int32Size;
        return true;
    }

    bool Octet(std::uint8_t& value) {
        if (Available == At)
            return Ended();
        value = Bytes[At++];
        return true;
    }

    // A list's count as the rule finds it in a file that holds FileLeft
    // bytes from the cursor's first byte on; the cursor moves past it only
    // where it is believed.
    AlbumFormat::TListCount ListCount() {
        const AlbumFormat::TListCount found =
            AlbumFormat::DecodeListCount(Bytes + At, Available - At, FileLeft - static_cast<std::int64_t>(At));
        if (found.Believed())
            At += AlbumFormat::Int32Size;
        else if (found.What == AlbumFormat::TListCount::Found::CutOff)
            Ended();
        return found;
    }

    // A counted string's bytes, which may be read on to End().
    bool Text(AlbumFormat::TTextBytes& text) {
        std::size_t length = 0;
        const std::uint8_t* bytes = Text(length);
        if (!bytes)
            return false;
        text = {bytes, length, End()};
        return true;
    }

    // A counted string's bytes, and their number in length; null where its
    // length is outside the rule or its bytes are not all held.
    const std::uint8_t* Text(std::size_t& length) {
        const AlbumFormat::TCountedString found = AlbumFormat::DecodeCountedString(Bytes + At, Available - At);
        if (found.What == AlbumFormat::TCountedString::Found::CutOff)
            Ended();
        if (!found.Whole())
            return nullptr;
        length = static_cast<std::size_t>(found.Length);
        At += found.Size;
        return found.Text;
    }

private:
    bool Ended() {
        Short = true;
        return false;
    }

    const std::uint8_t* Bytes;
    std::size_t Available;
    std::int64_t FileLeft;
    std::size_t At = 0;
    bool Short = false;
};
