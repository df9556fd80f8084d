// The stream part: the one place that turns a stream into the reader or the
// writer that serves it. Everything below works on a reader or a writer.
#include "Albumdef.h"

std::int64_t TAlbumDef::AlbumFilePosition() const {
    if (Reader.Stream() == AlbumFile)
        return Reader.Position();
    return AlbumFile ? std::ftell(AlbumFile) : 0;
}

// The file a save writes goes through its buffer; any other stream, the
// album file among them, is written straight through from where it stands.
TAlbumFileWriter& TAlbumDef::WriterFor(std::FILE* stream) {
    if (stream == SaveFile)
        return SaveWriter;
    InPlaceWriter.AttachThrough(stream, stream == AlbumFile ? &Reader : nullptr);
    return InPlaceWriter;
}
