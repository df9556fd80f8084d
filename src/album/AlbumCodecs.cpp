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
    const std::uint8_t* bytes = Take(Int32Size);
    if (!bytes)
        return false;
    value = GetInt32(bytes);
    return true;
}

bool TAlbumDef::ReadListCount(std::int32_t& count) {
    const std::int64_t at = Reading().Position();
    const std::uint8_t* word = Take(Int32Size);
    const TListCount found = DecodeListCount(word, word ? Int32Size : 0, AlbumFileSize - at);
    if (found.What == TListCount::Found::CutOff)
        return false;
    count = found.Count;
    if (found.Believed())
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

// The reader moves past the whole string; past its length word alone when
// that is outside the rule; past what the file holds when it ends first.
bool TAlbumDef::ReadCountedString(AnsiString& Dest) {
    Dest.clear();
    TAlbumFileReader& reader = Reading();
    std::size_t available = 0;
    const TCountedString found = reader.CountedString(reader.Position(), available);
    reader.SkipCounted(found.What == TCountedString::Found::CutOff ? available : found.Size);
    if (!found.Whole()) {
        ShowMessage("String Read failure!");
        return false;
    }
    // A stored zero byte ends the text; the stream still moves past all of it.
    const auto* chars = reinterpret_cast<const char*>(found.Text);
    const auto length = static_cast<std::size_t>(found.Length);
    const auto* end = static_cast<const char*>(std::memchr(chars, '\0', length));
    Dest.append(chars, end ? static_cast<std::size_t>(end - chars) : length);
    return true;
}

bool TAlbumDef::WriteCountedString(const AnsiString& Text, std::FILE* Stream) {
    return WriteCountedString(Text, WriterFor(Stream));
}

bool TAlbumDef::WriteCountedString(const AnsiString& Text, TAlbumFileWriter& out) {
    if (!TextFits(Text))
        return false;
    std::uint8_t bytes[LargestCountedString];
    const std::uint8_t* end = EncodeCountedString(Text.data(), Text.size(), bytes);
    if (!out.Put(bytes, static_cast<std::size_t>(end - bytes))) {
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
