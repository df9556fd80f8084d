// The field reader and writer: AlbumFile's fields through the reader's
// blocks, counted strings into the writer of any stream, and the one place
// that turns a stream into the reader or the writer that serves it.
#include "AlbumFields.h"

#include "AlbumFormat.h"
#include "Albumdef.h"
#include "Files.h"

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
        Note(found.What == Found::AboveListLength ? Failure::ListAboveLength : Failure::ListBeyondFile, at,
             found.Count);
        ShowMessage("String Read failure!");
    }
    return found;
}

bool TAlbumDef::FieldReader::Ended(std::int64_t offset) {
    Note(TAlbumStatus::Failure::FileEnds, offset, 0);
    if (Album.Reader.ReadError() != 0)
        Album.Status.CallFailed(TAlbumStatus::Call::Read, Album.FileName, Album.Reader.ReadError());
    return false;
}

void TAlbumDef::FieldReader::Note(TAlbumStatus::Failure what, std::int64_t offset, std::int64_t value) {
    Album.Status = {what, offset, value, Album.FileName};
}

bool TAlbumDef::FieldReader::TextRefused(const TCountedString& found, std::size_t available, std::int64_t at) {
    if (found.What == TCountedString::Found::CutOff)
        Ended(at);
    else
        Note(TAlbumStatus::Failure::TextLength, at, found.Length);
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

// Every stream attached after the opening is one a save wrote or its backup.
void TAlbumDef::FieldReader::Attach(std::FILE* stream) {
    Album.AlbumFile = stream;
    Album.Reader.Attach(stream, 0);
    Album.AlbumFileSize = stream ? FileSizeOf(stream) : 0;
    Album.Open.Attached(stream != nullptr);
}

// The file a save writes goes through its buffer; any other stream, the
// album file among them, is written straight through from where it stands.
TAlbumFileWriter& TAlbumDef::FieldWriter::For(std::FILE* stream) {
    if (stream == Album.SaveFile)
        return Album.SaveWriter;
    Album.InPlaceWriter.AttachThrough(stream, stream == Album.AlbumFile ? &Album.Reader : nullptr);
    return Album.InPlaceWriter;
}
