#include "platform/ui/BlockPool.hpp"

#include <array>
#include <new>
#include <vector>

namespace zuno::ui {

namespace {
// Small sizes in steps of 64 bytes up to 1 KiB (nodes, modifier and child lists), then powers
// of two up to 64 KiB (the rows of a long list).
constexpr std::size_t kStep = 64;
constexpr std::size_t kSmallClasses = 16;
constexpr std::size_t kLargeClasses = 6;  // 2, 4, 8, 16, 32 and 64 KiB
constexpr std::size_t kClasses = kSmallClasses + kLargeClasses;
// Blocks of a class start on a cache line, so a node of three lines spans three and not four.
constexpr std::align_val_t kLine{kStep};

constexpr std::size_t kNone = kClasses;
std::size_t classOf(std::size_t bytes) {
    if (bytes <= kStep * kSmallClasses) return (bytes + kStep - 1) / kStep - 1;
    std::size_t c = kSmallClasses, size = 2 * kStep * kSmallClasses;
    for (; c < kClasses; ++c, size *= 2)
        if (bytes <= size) return c;
    return kNone;
}
std::size_t classBytes(std::size_t c) {
    return c < kSmallClasses ? (c + 1) * kStep : (2 * kStep * kSmallClasses) << (c - kSmallClasses);
}

// What a block is made with: its class's size while blocks are pooled (any block of a class
// then serves any request of that class), else exactly what was asked, for the sanitizer.
std::size_t blockBytes(std::size_t c, [[maybe_unused]] std::size_t bytes) {
    return ZUNO_BLOCK_POOL ? classBytes(c) : bytes;
}

#if ZUNO_BLOCK_POOL
constexpr std::size_t kBytesPerClass = std::size_t{16} << 20;
constexpr std::size_t kMaxBlocksPerClass = std::size_t{1} << 16;

thread_local bool poolGone = false;  // blocks freed by statics after the pool ended

struct Pool {
    std::array<std::vector<void*>, kClasses> free;
    ~Pool() {
        poolGone = true;
        for (std::size_t c = 0; c < kClasses; ++c)
            for (void* b : free[c]) ::operator delete(b, classBytes(c), kLine);
    }
};
thread_local Pool pool;

std::size_t classLimit(std::size_t c) {
    const std::size_t n = kBytesPerClass / classBytes(c);
    return n < kMaxBlocksPerClass ? n : kMaxBlocksPerClass;
}
#endif
} // namespace

void* takeBlock(std::size_t bytes) {
    const std::size_t c = bytes == 0 ? kNone : classOf(bytes);
    if (c == kNone) return ::operator new(bytes);
#if ZUNO_BLOCK_POOL
    if (!poolGone) {
        auto& list = pool.free[c];
        if (!list.empty()) {
            void* p = list.back();
            list.pop_back();
            return p;
        }
    }
#endif
    return ::operator new(blockBytes(c, bytes), kLine);
}

void giveBlock(void* p, std::size_t bytes) noexcept {
    const std::size_t c = bytes == 0 ? kNone : classOf(bytes);
    if (c == kNone) {
        ::operator delete(p);
        return;
    }
#if ZUNO_BLOCK_POOL
    if (!poolGone) {
        auto& list = pool.free[c];
        if (list.size() < classLimit(c)) {
            try {
                list.push_back(p);
                return;
            } catch (...) {
            }
        }
    }
#endif
    ::operator delete(p, blockBytes(c, bytes), kLine);
}

} // namespace zuno::ui
