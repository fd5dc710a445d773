#pragma once

#include <cstddef>
#include <cstdint>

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

namespace pool {

// Small sizes in steps of 64 bytes up to 1 KiB (nodes, modifier and child lists), then powers
// of two up to 64 KiB (the rows of a long list).
inline constexpr std::size_t kStep = 64;
inline constexpr std::size_t kSmallClasses = 16;
inline constexpr std::size_t kLargeClasses = 6;  // 2, 4, 8, 16, 32 and 64 KiB
inline constexpr std::size_t kClasses = kSmallClasses + kLargeClasses;

// A kept block holds the link to the next one of its size in its first bytes.
struct FreeBlock {
    FreeBlock* next;
};
struct FreeList {
    FreeBlock* head = nullptr;
    std::uint32_t count = 0;
    std::uint32_t limit = 0;  // 0 once the thread's pool has ended
};
struct Lists {
    FreeList of[kClasses];
    bool armed = false;  // the thread's end will hand the kept blocks back
    bool gone = false;   // ... and has: blocks freed by statics after it go straight back
};

// Plain data with no constructor to run, so reaching it costs no call on each block.
extern thread_local constinit Lists lists;

void* takeFresh(std::size_t bytes);
void giveBack(void* p, std::size_t bytes) noexcept;
void arm() noexcept;

inline std::size_t smallClass(std::size_t bytes) noexcept { return (bytes - 1) / kStep; }
inline bool isSmall(std::size_t bytes) noexcept { return bytes - 1 < kStep * kSmallClasses; }  // 1..1024

} // namespace pool

// Blocks freed on this thread, kept by size for the next allocation of that size. A redraw
// frees and allocates the same few sizes by the thousand (nodes, child lists, modifier lists),
// which the general allocator serves slowly once its caches overflow. Each size keeps at most
// a bounded number of bytes, so one large tree torn down does not hold its memory for ever.
// Every block starts on a cache line.
inline void* takeBlock(std::size_t bytes) {
    if constexpr (kBlocksPooled) {
        if (pool::isSmall(bytes)) {
            pool::FreeList& l = pool::lists.of[pool::smallClass(bytes)];
            if (pool::FreeBlock* b = l.head) {
                l.head = b->next;
                --l.count;
                return b;
            }
        }
    }
    return pool::takeFresh(bytes);
}

inline void giveBlock(void* p, std::size_t bytes) noexcept {
    if constexpr (kBlocksPooled) {
        if (pool::isSmall(bytes) && pool::lists.armed) {
            pool::FreeList& l = pool::lists.of[pool::smallClass(bytes)];
            if (l.count < l.limit) {
                auto* b = static_cast<pool::FreeBlock*>(p);
                b->next = l.head;
                l.head = b;
                ++l.count;
                return;
            }
        }
    }
    pool::giveBack(p, bytes);
}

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
