// The stream part: the one place that turns a stream into the reader or the
// writer that serves it. Everything below works on a reader or a writer.
#include "AlbumFields.h"
#include "Albumdef.h"
#include "Files.h"

std::int64_t TAlbumDef::AlbumFilePosition() const {
    if (Reader.Stream() == AlbumFile)
        return Reader.Position();
    return AlbumFile ? std::ftell(AlbumFile) : 0;
}

// The file a save writes goes through its buffer; any other stream, the
// album file among them, is written straight through from where it stands.
TAlbumFileWriter& TAlbumDef::FieldWriter::For(std::FILE* stream) {
    if (stream == Album.SaveFile)
        return Album.SaveWriter;
    Album.InPlaceWriter.AttachThrough(stream, stream == Album.AlbumFile ? &Album.Reader : nullptr);
    return Album.InPlaceWriter;
}

// Every stream attached after the opening is one a save wrote or its backup.
void TAlbumDef::FieldReader::Attach(std::FILE* stream) {
    Album.AlbumFile = stream;
    Album.Reader.Attach(stream, 0);
    Album.AlbumFileSize = stream ? FileSizeOf(stream) : 0;
    Album.Open.Attached(stream != nullptr);
}
