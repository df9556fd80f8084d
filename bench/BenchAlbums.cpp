#include "BenchAlbums.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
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

// The record of sample page n (an empty page when empty), next-page offset 0,
// as the fixture lays it out.
std::string RecordOf(int n, bool empty) {
    FixtureAlbum one = SampleAlbum();
    one.Pages.push_back(empty ? FixturePage{} : SamplePage(n));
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

// The pages' indices in the order their records lie; shuffled by a seeded
// generator of its own, so that every run lays out the same file.
std::vector<int> PhysicalOrder(int pages, RecordLayout layout) {
    std::vector<int> order(static_cast<std::size_t>(pages));
    for (int i = 0; i < pages; ++i)
        order[static_cast<std::size_t>(i)] = layout == RecordLayout::Reversed ? pages - 1 - i : i;
    if (layout == RecordLayout::Shuffled) {
        std::mt19937 random(20261221);
        for (std::size_t i = order.size(); i > 1; --i)
            std::swap(order[i - 1], order[random() % i]);
    }
    return order;
}

// Page records in the layout's order, each pointing at the next page's; the
// header goes in front once the offsets are known.
void WriteAlbum(const std::string& path, int pages, RecordLayout layout, bool empty) {
    const std::string header = HeaderOf(pages, 0, 0);
    const std::vector<int> order = PhysicalOrder(pages, layout);
    const std::string emptyRecord = RecordOf(1, true);
    const auto recordOf = [&](int index) { return empty ? emptyRecord : RecordOf(index + 1, false); };
    std::vector<std::int32_t> offsets(static_cast<std::size_t>(pages));
    std::int32_t at = static_cast<std::int32_t>(header.size());
    for (int index : order) {
        offsets[static_cast<std::size_t>(index)] = at;
        at += static_cast<std::int32_t>(recordOf(index).size());
    }
    File file = Open(path, "wb");
    Write(file.get(), HeaderOf(pages, pages ? offsets.front() : 0, pages ? offsets.back() : 0));
    for (int index : order) {
        std::string record = recordOf(index);
        if (index + 1 < pages)
            AlbumFormat::PutInt32(reinterpret_cast<std::uint8_t*>(&record[0]),
                                  offsets[static_cast<std::size_t>(index) + 1]);
        Write(file.get(), record);
    }
    if (std::fclose(file.release()) != 0)
        throw std::runtime_error("cannot write " + path);
}

fs::path CacheDir() {
    fs::path dir = ALBUM_CACHE_DIR;
    fs::create_directories(dir);
    return dir;
}

} // namespace

std::string CachedAlbum(int pages, RecordLayout layout, bool empty) {
    static const char* const suffixes[] = {"", "-reversed", "-shuffled"};
    const std::string name =
        "album-" + std::to_string(pages) + (empty ? "-empty" : "") + suffixes[static_cast<int>(layout)] + ".vab";
    const fs::path path = CacheDir() / name;
    if (!fs::exists(path)) {
        const fs::path partial = path.string() + ".part";
        WriteAlbum(partial.string(), pages, layout, empty);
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
