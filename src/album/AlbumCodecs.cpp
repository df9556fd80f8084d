// The field codecs: counted strings and slot masks on the format's rules,
// and the integer and byte primitives under them.
#include <algorithm>
#include <cstring>

#include "AlbumFormat.h"
#include "AlbumMaskValue.h"
#include "Albumdef.h"

using namespace AlbumFormat;

const std::uint8_t* TAlbumDef::Take(std::size_t count) { return Reading().TakeCounted(count); }

// Like fseek, refused before the start of the file. Only records are sought,
// so a read there takes what a record likely takes.
bool TAlbumDef::SeekAlbumFile(std::int32_t offset) {
    if (offset < 0)
        return false;
    Reading().Seek(offset);
    Reading().Expect(offset, LikelyRecordSize());
    return true;
}

std::size_t TAlbumDef::LikelyRecordSize() const {
    return Reader.LikelyRecordSize(AlbumFileSize - DataOffset, PageCount);
}

bool TAlbumDef::ReadInt32(std::int32_t& value) {
    const std::uint8_t* bytes = Take(4);
    if (!bytes)
        return false;
    value = GetInt32(bytes);
    return true;
}

bool TAlbumDef::ReadListCount(std::int32_t& count) {
    if (!ReadInt32(count))
        return false;
    if (ListCountFits(count, AlbumFileSize - Reading().Position()))
        return true;
    ShowMessage("String Read failure!");
    return false;
}

bool TAlbumDef::ReadByte(Byte& value) {
    const std::uint8_t* byte = Take(1);
    if (!byte)
        return false;
    value = *byte;
    return true;
}

bool TAlbumDef::ReadCountedString(AnsiString& Dest) {
    Dest.clear();
    const std::uint8_t* lengthWord = Take(4);
    const std::int32_t length = lengthWord ? GetInt32(lengthWord) : -1;
    const std::uint8_t* text = TextLengthFits(length) ? Take(static_cast<std::size_t>(length)) : nullptr;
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
    return WriteCountedString(Text, WriterFor(Stream));
}

bool TAlbumDef::WriteCountedString(const AnsiString& Text, TAlbumFileWriter& out) {
    if (!TextFits(Text))
        return false;
    if (!out.PutInt32(static_cast<std::int32_t>(Text.size())) || !out.Put(Text.data(), Text.size())) {
        ShowMessage("String Write failure!");
        return false;
    }
    return true;
}

// A text or a list too long for any reader is refused rather than written.
bool TAlbumDef::TextFits(const AnsiString& text) {
    return TextLengthFits(static_cast<std::int64_t>(text.size())) || WriteRefused();
}

bool TAlbumDef::ListFits(std::int32_t count) { return ListCountWritable(count) || WriteRefused(); }

bool TAlbumDef::WriteRefused() {
    ShowMessage("String Write failure!");
    return false;
}

std::int32_t TAlbumDef::MaskToValue(const AnsiString& Mask) const {
    const int n = static_cast<int>(std::min<std::size_t>(Mask.size(), SlotCount));
    std::int32_t value = 0;
    for (int i = 0; i < n; ++i)
        if (Mask[static_cast<std::size_t>(i)] == '1')
            value += MaskPowers.Of[i];
    return value;
}

// Exactly nine characters for any value.
AnsiString TAlbumDef::ValueToMask(std::int32_t Value) {
    const std::int32_t bits = SlotBitsOfValue(Value);
    AnsiString mask = EmptySlotMask;
    for (int s = 0; s < SlotCount; ++s)
        if ((bits >> s & 1) != 0)
            mask[static_cast<std::size_t>(s)] = '1';
    return mask;
}
