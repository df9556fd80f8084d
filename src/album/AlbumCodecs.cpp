// The field codecs: counted strings, slot masks, page style bits, and the
// integer and byte primitives under them.
#include <algorithm>
#include <cstring>

#include "AlbumFormat.h"
#include "Albumdef.h"
#include "Files.h"

using namespace AlbumFormat;

namespace {

// 2 to the powers 0 to 10 as the class library's IntPower gives them, worked
// out once: the mask codecs take them for every page.
struct TPowersOfTwo {
    std::int32_t Of[StyleRExponent + 1];

    TPowersOfTwo() {
        for (int e = 0; e <= StyleRExponent; ++e)
            Of[e] = static_cast<std::int32_t>(IntPower(2.0, e));
    }
};
const TPowersOfTwo PowersOfTwo;

} // namespace

bool TAlbumDef::ReadBytes(void* to, std::size_t count) {
    std::size_t got = ReadUnlocked(to, count, AlbumFile);
    AlbumBytesRead += static_cast<std::int64_t>(got);
    return got == count;
}

// A field is looked at where the stream's buffer holds it; only one that
// runs past the buffer's end is copied, into the caller's scratch.
const std::uint8_t* TAlbumDef::ReadView(std::uint8_t* scratch, std::size_t count) {
    if (const unsigned char* buffered = TakeBuffered(AlbumFile, count)) {
        AlbumBytesRead += static_cast<std::int64_t>(count);
        return buffered;
    }
    return ReadBytes(scratch, count) ? scratch : nullptr;
}

// A place a little ahead is reached by reading on: a seek would drop the
// stream's buffer or ask the system to move.
bool TAlbumDef::SeekAlbumFile(std::int32_t offset) {
    const long at = std::ftell(AlbumFile);
    if (at == offset)
        return true;
    if (at >= 0 && offset > at && offset - at <= SkipByReading)
        return SkipAlbumFile(static_cast<std::size_t>(offset - at));
    return std::fseek(AlbumFile, offset, SEEK_SET) == 0;
}

// Bytes passed over are not read as album data, and are not counted.
bool TAlbumDef::SkipAlbumFile(std::size_t count) {
    if (TakeBuffered(AlbumFile, count))
        return true;
    char skipped[SkipByReading];
    return ReadUnlocked(skipped, count, AlbumFile) == count;
}

bool TAlbumDef::ReadInt32(std::int32_t& value) {
    std::uint8_t scratch[4];
    const std::uint8_t* bytes = ReadView(scratch, sizeof scratch);
    if (!bytes)
        return false;
    value = GetInt32(bytes);
    return true;
}

// A count is believed only as far as the rest of the file can hold the list:
// a damaged one would otherwise read endless empty strings.
bool TAlbumDef::ReadListCount(std::int32_t& count) {
    if (!ReadInt32(count))
        return false;
    if (count <= 0)
        return true;
    const long at = std::ftell(AlbumFile);
    if (count <= MaxListLength && at >= 0 && count <= (AlbumFileSize - at) / ShortestListEntry)
        return true;
    ShowMessage("String Read failure!");
    return false;
}

bool TAlbumDef::ReadByte(Byte& value) { return ReadBytes(&value, 1); }

bool TAlbumDef::WriteInt32(std::FILE* stream, std::int32_t value) {
    std::uint8_t bytes[4];
    PutInt32(bytes, value);
    return std::fwrite(bytes, sizeof bytes, 1, stream) == 1;
}

bool TAlbumDef::WriteByte(std::FILE* stream, Byte value) { return std::fwrite(&value, 1, 1, stream) == 1; }

bool TAlbumDef::WriteBytes(std::FILE* stream, const std::uint8_t* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, stream) == count;
}

bool TAlbumDef::WriteInt32At(std::FILE* stream, std::int32_t offset, std::int32_t value) {
    return std::fseek(stream, offset, SEEK_SET) == 0 && WriteInt32(stream, value);
}

bool TAlbumDef::ReadCountedString(AnsiString& Dest) {
    Dest.clear();
    std::uint8_t buffer[MaxTextLength + 1];
    const std::uint8_t* lengthWord = ReadView(buffer, 4);
    const std::int32_t length = lengthWord ? GetInt32(lengthWord) : -1;
    const std::uint8_t* text =
        length >= 0 && length <= MaxTextLength ? ReadView(buffer, static_cast<std::size_t>(length)) : nullptr;
    if (!text) {
        ShowMessage("String Read failure!");
        return false;
    }
    // A stored zero byte ends the text; the stream still moves past all of it.
    const auto* chars = reinterpret_cast<const char*>(text);
    const auto* end = static_cast<const char*>(std::memchr(chars, '\0', static_cast<std::size_t>(length)));
    Dest.append(chars, static_cast<std::size_t>(end ? end - chars : length));
    return true;
}

bool TAlbumDef::WriteCountedString(const AnsiString& Text, std::FILE* Stream) {
    if (!TextFits(Text))
        return false;
    if (!WriteInt32(Stream, static_cast<std::int32_t>(Text.size())) ||
        std::fwrite(Text.data(), 1, Text.size(), Stream) != Text.size()) {
        ShowMessage("String Write failure!");
        return false;
    }
    return true;
}

// A text too long for any reader is refused rather than written.
bool TAlbumDef::TextFits(const AnsiString& text) {
    if (text.size() <= static_cast<std::size_t>(MaxTextLength))
        return true;
    ShowMessage("String Write failure!");
    return false;
}

std::int32_t TAlbumDef::MaskToValue(const AnsiString& Mask) {
    const int n = static_cast<int>(std::min<std::size_t>(Mask.size(), SlotCount));
    std::int32_t value = 0;
    for (int i = 0; i < n; ++i)
        if (Mask[static_cast<std::size_t>(i)] == '1')
            value += PowersOfTwo.Of[i];
    return value;
}

// The style powers 1024 and 512 are taken off where they fit without setting
// a slot, so any value gives exactly nine characters.
AnsiString TAlbumDef::ValueToMask(std::int32_t Value) {
    AnsiString mask = EmptySlotMask;
    for (int e = StyleRExponent; e >= 0; --e) {
        const std::int32_t power = PowersOfTwo.Of[e];
        if (power <= Value) {
            if (e < SlotCount)
                mask[static_cast<std::size_t>(e)] = '1';
            Value -= power;
        }
    }
    return mask;
}

Byte TAlbumDef::DecodePageStyle(std::int32_t& value) {
    const std::int32_t r = PowersOfTwo.Of[StyleRExponent];
    const std::int32_t g = PowersOfTwo.Of[StyleGExponent];
    if (value >= r) {
        value -= r;
        return StyleR;
    }
    if (value >= g) {
        value -= g;
        return StyleG;
    }
    return StyleM;
}

std::int32_t TAlbumDef::PageStyleBits(Byte style) {
    if (style == StyleR)
        return PowersOfTwo.Of[StyleRExponent];
    if (style == StyleG)
        return PowersOfTwo.Of[StyleGExponent];
    return 0;
}
