// Prints the path of a benchmark album in the cache, written there first when
// it is missing, for the measurements of whole processes (tools/bench):
//
//     bench_album PAGES in-order|reversed|shuffled [empty]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BenchAlbums.h"

int main(int argc, char** argv) {
    const char* const layouts[] = {"in-order", "reversed", "shuffled"};
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "empty") != 0)) {
        std::fprintf(stderr, "usage: bench_album PAGES in-order|reversed|shuffled [empty]\n");
        return 2;
    }
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(argv[2], layouts[i]) == 0) {
            std::printf("%s\n", CachedAlbum(std::atoi(argv[1]), static_cast<RecordLayout>(i), argc == 4).c_str());
            return 0;
        }
    std::fprintf(stderr, "bench_album: no layout %s\n", argv[2]);
    return 2;
}
