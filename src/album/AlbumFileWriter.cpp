#include "AlbumFileWriter.h"

#include <cstring>

void TAlbumFileWriter::Attach(std::FILE* stream) {
    File = stream;
    Filled = 0;
    At = 0;
    Block.resize(stream ? BlockSize : 0);
}

bool TAlbumFileWriter::PutPastBlock(const void* bytes, std::size_t count) {
    At += static_cast<std::int64_t>(count);
    if (!Flush())
        return false;
    if (count >= Block.size())
        return std::fwrite(bytes, 1, count, File) == count;
    std::memcpy(Block.data(), bytes, count);
    Filled = count;
    return true;
}

bool TAlbumFileWriter::Flush() {
    const std::size_t count = Filled;
    Filled = 0;
    return count == 0 || std::fwrite(Block.data(), 1, count, File) == count;
}
