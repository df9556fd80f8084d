// albufix with an allocator that has no room for a large block: the first
// request of 1 MiB or more, the buffer of the file a save writes, fails as
// it does when memory runs out.
#include <cstdlib>
#include <new>

namespace {
constexpr std::size_t Refused = std::size_t{1} << 20;
}

void* operator new(std::size_t size) {
    void* block = size < Refused ? std::malloc(size != 0 ? size : 1) : nullptr;
    if (!block)
        throw std::bad_alloc();
    return block;
}

void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, std::size_t) noexcept { std::free(block); }
