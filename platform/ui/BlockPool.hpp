#pragma once
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ZUNO_BLOCK_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZUNO_BLOCK_POOL 0
#endif
#endif
#ifndef ZUNO_BLOCK_POOL
#define ZUNO_BLOCK_POOL 1  // the sanitizer sees every block come and go
#endif

namespace zuno::ui {

// Whether freed blocks are kept (not under the address sanitizer, which must see each go).
inline constexpr bool kBlocksPooled = ZUNO_BLOCK_POOL;

// Blocks freed on this thread, kept by size for the next allocation of that size. A redraw
// frees and allocates the same few sizes by the thousand (nodes, child lists, modifier lists),
// which the general allocator serves slowly once its caches overflow. Each size keeps at most
// a bounded number of bytes, so one large tree torn down does not hold its memory for ever.
void* takeBlock(std::size_t bytes);
void giveBlock(void* p, std::size_t bytes) noexcept;

template <class T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() noexcept = default;
    template <class U>
    BlockAllocator(const BlockAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(takeBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { giveBlock(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const BlockAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace zuno::ui
