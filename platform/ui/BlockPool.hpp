#pragma once
#include <cstddef>

namespace zuno::ui {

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
