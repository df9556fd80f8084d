#include "BenchAlbums.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "AlbumFixture.h"
#include "AlbumFormat.h"

namespace fs = std::filesystem;

namespace {

// A plain copy moves blocks of the size cp uses; reading "in large blocks"
// and a durable copy take larger ones.
constexpr std::size_t CopyBlockSize = 128 * 1024;
constexpr std::size_t ReadBlockSize = 1 << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File Open(const std::string& path, const char* mode) {
    File file(std::fopen(path.c_str(), mode));
    if (!file)
        throw std::runtime_error("cannot open " + path);
    return file;
}

void Write(std::FILE* file, const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        throw std::runtime_error("cannot write an album");
}

// An album like the samples that the fix-up re-bases.
FixtureAlbum SampleAlbum() {
    FixtureAlbum album;
    album.AlbumText1 = "Benchmark album";
    album.AlbumList = {"first", "second"};
    album.AlbumFolder = "C:\\Velmo\\VelSamp";
    album.PatternFile = "C:\\Velmo\\Patterns\\Marble.bmp";
    return album;
}

// The record of sample page n, next-page offset 0, as the fixture lays it out.
std::string RecordOf(int n) {
    FixtureAlbum one = SampleAlbum();
    one.Pages.push_back(SamplePage(n));
    const BuiltAlbum built = BuildAlbum(one);
    return built.Bytes.substr(static_cast<std::size_t>(built.DataOffset));
}

// The signature, album section and index header of an album whose pages lie
// from first to last.
std::string HeaderOf(int pages, std::int32_t first, std::int32_t last) {
    FixtureAlbum header = SampleAlbum();
    header.PageCount = pages;
    header.FirstPageOffset = first;
    header.LastPageOffset = last;
    return BuildAlbum(header).Bytes;
}

// Page records one after another in page order, each pointing at the next;
// the header goes in front once the last offset is known.
void WriteAlbum(const std::string& path, int pages) {
    const std::string placeholder = HeaderOf(0, 0, 0);
    const auto dataOffset = static_cast<std::int32_t>(placeholder.size());
    File file = Open(path, "wb");
    Write(file.get(), placeholder);
    std::int32_t at = dataOffset;
    std::int32_t last = 0;
    for (int n = 1; n <= pages; ++n) {
        std::string record = RecordOf(n);
        last = at;
        at += static_cast<std::int32_t>(record.size());
        if (n < pages)
            AlbumFormat::PutInt32(reinterpret_cast<std::uint8_t*>(&record[0]), at);
        Write(file.get(), record);
    }
    std::rewind(file.get());
    Write(file.get(), HeaderOf(pages, pages ? dataOffset : 0, last));
    if (std::fclose(file.release()) != 0)
        throw std::runtime_error("cannot write " + path);
}

fs::path CacheDir() {
    fs::path dir = ALBUM_CACHE_DIR;
    fs::create_directories(dir);
    return dir;
}

} // namespace

std::string CachedAlbum(int pages) {
    const fs::path path = CacheDir() / ("album-" + std::to_string(pages) + ".vab");
    if (!fs::exists(path)) {
        const fs::path partial = path.string() + ".part";
        WriteAlbum(partial.string(), pages);
        fs::rename(partial, path);
    }
    return path.string();
}

std::string ScratchPath(const std::string& name) {
    const fs::path dir = CacheDir() / "scratch";
    fs::create_directories(dir);
    return (dir / name).string();
}

std::int64_t FileSize(const std::string& path) { return static_cast<std::int64_t>(fs::file_size(path)); }

namespace {

void CopyBlocks(std::FILE* in, std::FILE* out, std::size_t blockSize, const std::string& to) {
    std::vector<char> block(blockSize);
    std::size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), in)) > 0)
        if (std::fwrite(block.data(), 1, got, out) != got)
            throw std::runtime_error("cannot copy to " + to);
}

} // namespace

void CopyFile(const std::string& from, const std::string& to) {
    File in = Open(from, "rb");
    File out = Open(to, "wb");
    CopyBlocks(in.get(), out.get(), CopyBlockSize, to);
    if (std::fclose(out.release()) != 0)
        throw std::runtime_error("cannot copy to " + to);
}

void DurableCopy(const std::string& from, const std::string& to) {
    File in = Open(from, "rb");
    File out = Open(to, "wb");
    CopyBlocks(in.get(), out.get(), ReadBlockSize, to);
    if (std::fflush(out.get()) != 0 || fsync(fileno(out.get())) != 0 || std::fclose(out.release()) != 0)
        throw std::runtime_error("cannot copy to " + to);
}

std::int64_t ReadInBlocks(const std::string& path) {
    File in = Open(path, "rb");
    std::vector<char> block(ReadBlockSize);
    std::int64_t total = 0;
    std::size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), in.get())) > 0)
        total += static_cast<std::int64_t>(got);
    return total;
}

void RemoveFile(const std::string& path) { fs::remove(path); }
