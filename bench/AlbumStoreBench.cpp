// The album store's promises at scale, on albums of 1 to 200,000 sample pages.
// Beside its time each benchmark reports, per iteration, the bytes that went
// through the read and write system calls; tools/bench turns the figures into
// one verdict per promise.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "AlbumFormat.h"
#include "AlbumSalvage.h"
#include "Albumdef.h"
#include "BenchAlbums.h"
#include "ProcessCounters.h"

namespace {

constexpr int LargestAlbum = 200000;

void ReportIo(benchmark::State& state, const IoTotals& io) {
    const auto perIteration = benchmark::Counter::kAvgIterations;
    state.counters["bytes_read"] = benchmark::Counter(static_cast<double>(io.BytesRead), perIteration);
    state.counters["bytes_written"] = benchmark::Counter(static_cast<double>(io.BytesWritten), perIteration);
    state.counters["read_calls"] = benchmark::Counter(static_cast<double>(io.Reads), perIteration);
    state.counters["write_calls"] = benchmark::Counter(static_cast<double>(io.Writes), perIteration);
}

void ReportFileSize(benchmark::State& state, const std::string& path) {
    state.counters["file_size"] = static_cast<double>(FileSize(path));
}

int PagesOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

// What the fix-up run changes before it saves: every page moves.
void Rebase(TAlbumDef& album) {
    album.AlbumFolder = "D:\\Program Files\\Quorix\\Velmo\\VelSamp";
    album.PatternFile = "D:\\Program Files\\Quorix\\Velmo\\Patterns\\Marble.bmp";
}

// 1. Opening reads the album section and the index header, whatever the page count.
void BM_OpenAlbum(benchmark::State& state) {
    const std::string path = CachedAlbum(PagesOf(state));
    const IoTotals before = ProcessIo();
    for (auto _ : state) {
        TAlbumDef album;
        if (!album.OpenAlbum(path)) {
            state.SkipWithError("the album does not open");
            break;
        }
    }
    ReportIo(state, ProcessIo() - before);
    ReportFileSize(state, path);
}
BENCHMARK(BM_OpenAlbum)->Arg(1)->Arg(1000)->Arg(100000)->Arg(LargestAlbum)->UseRealTime();

// 2. Reading the pages in order learns each next offset on the way: no chain walk.
void BM_ReadEveryPage(benchmark::State& state) {
    const std::string path = CachedAlbum(PagesOf(state));
    const IoTotals before = ProcessIo();
    for (auto _ : state) {
        TAlbumDef album;
        bool ok = album.OpenAlbum(path);
        for (std::int32_t n = 1; ok && n <= album.PageCount; ++n)
            ok = album.ReadPage(n);
        if (!ok) {
            state.SkipWithError("a page does not read");
            break;
        }
    }
    ReportIo(state, ProcessIo() - before);
    ReportFileSize(state, path);
}
BENCHMARK(BM_ReadEveryPage)->Arg(1000)->Arg(LargestAlbum)->UseRealTime()->Unit(benchmark::kMillisecond);

// 3. The last page right after opening: one walk of the whole chain.
void BM_ReadLastPage(benchmark::State& state) {
    const std::string path = CachedAlbum(PagesOf(state));
    const IoTotals before = ProcessIo();
    for (auto _ : state) {
        TAlbumDef album;
        if (!album.OpenAlbum(path) || !album.ReadPage(album.PageCount)) {
            state.SkipWithError("the last page does not read");
            break;
        }
    }
    ReportIo(state, ProcessIo() - before);
    ReportFileSize(state, path);
}
BENCHMARK(BM_ReadLastPage)->Arg(1000)->Arg(LargestAlbum)->UseRealTime()->Unit(benchmark::kMillisecond);

// The reference for 3: the same file read once in large blocks.
void BM_ReadFileInBlocks(benchmark::State& state) {
    const std::string path = CachedAlbum(PagesOf(state));
    const IoTotals before = ProcessIo();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadInBlocks(path));
    ReportIo(state, ProcessIo() - before);
    ReportFileSize(state, path);
}
BENCHMARK(BM_ReadFileInBlocks)->Arg(1000)->Arg(LargestAlbum)->UseRealTime()->Unit(benchmark::kMillisecond);

// An album copied to the scratch folder and opened with its whole chain
// known, as after browsing it.
struct ScratchAlbum {
    std::string Path;
    TAlbumDef Album;
    bool Opened = false;

    ScratchAlbum(const std::string& name, int pages) : Path(ScratchPath(name)) {
        CopyFile(CachedAlbum(pages), Path);
        Opened = Album.OpenAlbum(Path) && Album.CompletePageIndex();
    }
};

// 4a. A new page: its record at the end of the file and a few header words.
// Each iteration appends an empty page: the album grows by 20,000 pages.
void BM_AppendPage(benchmark::State& state) {
    ScratchAlbum scratch("append.vab", PagesOf(state));
    TAlbumDef& album = scratch.Album;
    const IoTotals before = ProcessIo();
    for (auto _ : state) {
        if (!scratch.Opened || !album.ReadPage(album.PageCount + 1)) {
            state.SkipWithError("no page can be appended");
            break;
        }
    }
    ReportIo(state, ProcessIo() - before);
    state.counters["record_size"] = AlbumFormat::PageHeaderSize;
}
BENCHMARK(BM_AppendPage)->Arg(1000)->Arg(100000)->Arg(LargestAlbum)->Iterations(20000)->UseRealTime();

// 4b. The last page rewritten in place: only its record.
void BM_RewriteLastPage(benchmark::State& state) {
    ScratchAlbum scratch("rewrite.vab", PagesOf(state));
    TAlbumDef& album = scratch.Album;
    const bool ready = scratch.Opened && album.ReadPage(album.PageCount);
    const IoTotals before = ProcessIo();
    for (auto _ : state) {
        if (!ready || !album.StorePage(album.PageCount)) {
            state.SkipWithError("the last page cannot be stored");
            break;
        }
    }
    ReportIo(state, ProcessIo() - before);
    state.counters["record_size"] = static_cast<double>(FileSize(scratch.Path) - album.LastPageOffset);
}
BENCHMARK(BM_RewriteLastPage)->Arg(1000)->Arg(100000)->Arg(LargestAlbum)->Iterations(20000)->UseRealTime();

// An album in the scratch folder, fresh from the cache, opened and re-based
// as the fix-up run leaves it just before its save.
std::unique_ptr<TAlbumDef> AlbumBeforeSave(int pages, const std::string& path, const std::string& backup) {
    RemoveFile(backup);
    CopyFile(CachedAlbum(pages), path);
    auto album = std::make_unique<TAlbumDef>();
    if (!album->OpenAlbum(path))
        return nullptr;
    Rebase(*album);
    return album;
}

// 5. The full save in place, backup file included.
void BM_SaveInPlace(benchmark::State& state) {
    const std::string path = ScratchPath("save.vab"), backup = ScratchPath("save.bab");
    IoTotals io;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TAlbumDef> album = AlbumBeforeSave(PagesOf(state), path, backup);
        const IoTotals before = ProcessIo();
        state.ResumeTiming();
        const bool saved = album && album->SaveAlbum(path, path);
        state.PauseTiming();
        io += ProcessIo() - before;
        album.reset();
        state.ResumeTiming();
        if (!saved) {
            state.SkipWithError("the album does not save");
            break;
        }
    }
    ReportIo(state, io);
    ReportFileSize(state, path);
}
BENCHMARK(BM_SaveInPlace)->Arg(LargestAlbum)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The reference for 5: a durable copy of the same file, read, written and
// flushed to the disk, which the save pays for as well.
void BM_DurableCopy(benchmark::State& state) {
    const std::string source = CachedAlbum(PagesOf(state)), copy = ScratchPath("copy.vab");
    IoTotals io;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveFile(copy);
        const IoTotals before = ProcessIo();
        state.ResumeTiming();
        DurableCopy(source, copy);
        state.PauseTiming();
        io += ProcessIo() - before;
        state.ResumeTiming();
    }
    ReportIo(state, io);
    ReportFileSize(state, source);
}
BENCHMARK(BM_DurableCopy)->Arg(LargestAlbum)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// Runs in a child, so that the peak is the save's alone: resident memory at
// its peak during the save, less what was resident before it.
std::int64_t SavePeakMemory(int pages) {
    const std::string path = ScratchPath("memory.vab"), backup = ScratchPath("memory.bab");
    std::unique_ptr<TAlbumDef> album = AlbumBeforeSave(pages, path, backup);
    if (!album)
        return -1;
    ResetPeakMemory();
    const std::int64_t before = ResidentMemory();
    if (!album->SaveAlbum(path, path))
        return -1;
    return PeakMemory() - before;
}

// 5'. The memory of that save.
void BM_SavePeakMemory(benchmark::State& state) {
    std::int64_t peak = -1;
    for (auto _ : state) {
        int channel[2];
        if (pipe(channel) != 0)
            break;
        const pid_t child = fork();
        if (child == 0) {
            const std::int64_t measured = SavePeakMemory(PagesOf(state));
            _exit(write(channel[1], &measured, sizeof measured) == sizeof measured ? 0 : 1);
        }
        close(channel[1]);
        if (child < 0 || read(channel[0], &peak, sizeof peak) != sizeof peak)
            peak = -1;
        close(channel[0]);
        waitpid(child, nullptr, 0);
    }
    if (peak < 0)
        state.SkipWithError("the save's memory could not be measured");
    state.counters["peak_memory"] = static_cast<double>(peak);
    state.counters["pages"] = PagesOf(state);
}
BENCHMARK(BM_SavePeakMemory)->Arg(LargestAlbum)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 8. The salvage of the same album: sound, and with ten places of 4 KiB of
// random bytes spread over its pages, each a break of the chain and a search.
std::string DamagedAlbum(int pages) {
    const std::string sound = CachedAlbum(pages), damaged = ScratchPath("damaged.vab");
    CopyFile(sound, damaged);
    std::FILE* file = std::fopen(damaged.c_str(), "r+b");
    std::mt19937 random(10);
    const std::int64_t size = FileSize(damaged);
    for (int place = 1; place <= 10; ++place) {
        char bytes[4096];
        for (char& b : bytes)
            b = static_cast<char>(random());
        std::fseek(file, static_cast<long>(size * place / 11), SEEK_SET);
        std::fwrite(bytes, 1, sizeof bytes, file);
    }
    std::fclose(file);
    return damaged;
}

std::string SalvageInput(const benchmark::State& state) {
    return state.range(1) == 0 ? CachedAlbum(PagesOf(state)) : DamagedAlbum(PagesOf(state));
}

SalvageReport Salvage(const std::string& damaged, const std::string& out) {
    std::FILE* file = std::fopen(damaged.c_str(), "rb");
    SalvageReport report = SalvageAlbum(file, out);
    std::fclose(file);
    return report;
}

void BM_Salvage(benchmark::State& state) {
    const std::string input = SalvageInput(state), out = ScratchPath("salvaged.vab");
    IoTotals io;
    SalvageReport report;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveFile(out);
        const IoTotals before = ProcessIo();
        state.ResumeTiming();
        report = Salvage(input, out);
        state.PauseTiming();
        io += ProcessIo() - before;
        state.ResumeTiming();
        if (!report.Made) {
            state.SkipWithError("the salvage made no album");
            break;
        }
    }
    ReportIo(state, io);
    ReportFileSize(state, input);
    state.counters["pages_taken"] = static_cast<double>(report.PagesTaken());
}
BENCHMARK(BM_Salvage)
    ->Args({LargestAlbum, 0})
    ->Args({LargestAlbum, 10})
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// 8'. Its memory, in a child as the save's: at most 16 MiB and 8 bytes a page taken.
void BM_SalvagePeakMemory(benchmark::State& state) {
    const std::string input = SalvageInput(state), out = ScratchPath("salvaged.vab");
    std::int64_t measured[2] = {-1, 0};
    for (auto _ : state) {
        RemoveFile(out);
        int channel[2];
        if (pipe(channel) != 0)
            break;
        const pid_t child = fork();
        if (child == 0) {
            ResetPeakMemory();
            const std::int64_t before = ResidentMemory();
            const SalvageReport report = Salvage(input, out);
            const std::int64_t result[2] = {report.Made ? PeakMemory() - before : -1, report.PagesTaken()};
            _exit(write(channel[1], result, sizeof result) == sizeof result ? 0 : 1);
        }
        close(channel[1]);
        if (child < 0 || read(channel[0], measured, sizeof measured) != sizeof measured)
            measured[0] = -1;
        close(channel[0]);
        waitpid(child, nullptr, 0);
    }
    if (measured[0] < 0)
        state.SkipWithError("the salvage's memory could not be measured");
    state.counters["peak_memory"] = static_cast<double>(measured[0]);
    state.counters["pages_taken"] = static_cast<double>(measured[1]);
}
BENCHMARK(BM_SalvagePeakMemory)
    ->Args({LargestAlbum, 0})
    ->Args({LargestAlbum, 10})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
