// The reference for the shipped program's benchmark under Wine: a durable
// copy of a file as a plain Windows program makes it, in 1 MiB blocks read
// with fread and written with fwrite, then fflush and FlushFileBuffers on
// the written file's handle.
//
//     durable_copy FROM TO
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

bool Copy(std::FILE* in, std::FILE* out) {
    std::vector<char> block(std::size_t{1} << 20);
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), in)) > 0)
        if (std::fwrite(block.data(), 1, got, out) != got)
            return false;
    return std::ferror(in) == 0;
}

bool Flush(std::FILE* out) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    return std::fflush(out) == 0 && FlushFileBuffers(handle) != 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: durable_copy FROM TO\n", stderr);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = in ? std::fopen(argv[2], "wb") : nullptr;
    bool copied = out && Copy(in, out) && Flush(out);
    if (out)
        copied = std::fclose(out) == 0 && copied;
    if (in)
        std::fclose(in);
    if (!copied)
        std::fprintf(stderr, "durable_copy: %s could not be copied to %s\n", argv[1], argv[2]);
    return copied ? 0 : 1;
}
