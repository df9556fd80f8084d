// The field codecs: counted strings and slot masks on the format's rules,
// and the field reader and writer under them.
#include <algorithm>
#include <cstring>

#include "AlbumFields.h"
#include "AlbumFormat.h"
#include "Albumdef.h"

using namespace AlbumFormat;

// Refused before the start of the file, like fseek. Only records are
// sought, so a read there takes what a record likely takes.
bool TAlbumDef::FieldReader::SeekRecord(std::int32_t offset) {
    if (offset < 0)
        return false;
    Album.Reading().Seek(offset);
    Album.Reading().Expect(offset, LikelyRecordSize());
    return true;
}

std::size_t TAlbumDef::FieldReader::LikelyRecordSize() const {
    return Album.Reader.LikelyRecordSize(Album.AlbumFileSize - Album.DataOffset, Album.PageCount);
}

TListCount TAlbumDef::FieldReader::ListCount() {
    const std::int64_t at = Album.Reading().Position();
    const std::uint8_t* word = Bytes(Int32Size);
    const TListCount found = DecodeListCount(word, word ? Int32Size : 0, Album.AlbumFileSize - at);
    using Found = TListCount::Found;
    using Failure = TAlbumStatus::Failure;
    if (found.What == Found::CutOff) {
        Ended(at);
    } else if (!found.Believed()) {
        Album.Status = {found.What == Found::AboveListLength ? Failure::ListAboveLength : Failure::ListBeyondFile, at,
                        found.Count};
        ShowMessage("String Read failure!");
    }
    return found;
}

bool TAlbumDef::FieldReader::Ended(std::int64_t offset) {
    Album.Status = {TAlbumStatus::Failure::FileEnds, offset, 0};
    return false;
}

bool TAlbumDef::FieldReader::TextRefused(const TCountedString& found, std::size_t available, std::int64_t at) {
    if (found.What == TCountedString::Found::CutOff)
        Ended(at);
    else
        Album.Status = {TAlbumStatus::Failure::TextLength, at, found.Length};
    Album.Reading().SkipCounted(found.What == TCountedString::Found::CutOff ? available : found.Size);
    ShowMessage("String Read failure!");
    return false;
}

bool TAlbumDef::FieldWriter::Text(const AnsiString& text, TAlbumFileWriter& out) {
    if (!TextFits(text))
        return false;
    std::uint8_t bytes[LargestCountedString];
    const std::uint8_t* end = EncodeCountedString(text.data(), text.size(), bytes);
    if (!out.Put(bytes, static_cast<std::size_t>(end - bytes))) {
        ShowMessage("String Write failure!");
        return false;
    }
    return true;
}

static bool WriteRefused() {
    ShowMessage("String Write failure!");
    return false;
}

// A text or a list too long for any reader is refused rather than written.
bool TAlbumDef::FieldWriter::TextFits(const AnsiString& text) {
    return TextLengthFits(static_cast<std::int64_t>(text.size())) || WriteRefused();
}

bool TAlbumDef::FieldWriter::ListFits(std::int32_t count) { return ListCountWritable(count) || WriteRefused(); }

std::int32_t TAlbumDef::MaskToValue(const AnsiString& Mask) const {
    const int n = static_cast<int>(std::min<std::size_t>(Mask.size(), SlotCount));
    std::int32_t value = 0;
    for (int i = 0; i < n; ++i)
        if (Mask[static_cast<std::size_t>(i)] == '1')
            value += MaskPower(i);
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
