#include "platform/ui/BlockPool.hpp"

#include <array>
#include <new>
#include <vector>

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

namespace {
#if ZUNO_BLOCK_POOL
// Small sizes in steps of 64 bytes up to 1 KiB (nodes, modifier and child lists), then powers
// of two up to 64 KiB (the rows of a long list).
constexpr std::size_t kStep = 64;
constexpr std::size_t kSmallClasses = 16;
constexpr std::size_t kLargeClasses = 6;  // 2, 4, 8, 16, 32 and 64 KiB
constexpr std::size_t kClasses = kSmallClasses + kLargeClasses;
constexpr std::size_t kBytesPerClass = std::size_t{16} << 20;
constexpr std::size_t kMaxBlocksPerClass = std::size_t{1} << 16;

thread_local bool poolGone = false;  // blocks freed by statics after the pool ended

struct Pool {
    std::array<std::vector<void*>, kClasses> free;
    ~Pool() {
        poolGone = true;
        for (auto& list : free)
            for (void* b : list) ::operator delete(b);
    }
};
thread_local Pool pool;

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
std::size_t classLimit(std::size_t c) {
    const std::size_t n = kBytesPerClass / classBytes(c);
    return n < kMaxBlocksPerClass ? n : kMaxBlocksPerClass;
}
#endif
} // namespace

void* takeBlock(std::size_t bytes) {
#if ZUNO_BLOCK_POOL
    if (bytes == 0 || poolGone) return ::operator new(bytes);
    const std::size_t c = classOf(bytes);
    if (c == kNone) return ::operator new(bytes);
    auto& list = pool.free[c];
    if (!list.empty()) {
        void* p = list.back();
        list.pop_back();
        return p;
    }
    return ::operator new(classBytes(c));
#else
    return ::operator new(bytes);
#endif
}

void giveBlock(void* p, [[maybe_unused]] std::size_t bytes) noexcept {
#if ZUNO_BLOCK_POOL
    if (bytes == 0 || poolGone) {
        ::operator delete(p);
        return;
    }
    const std::size_t c = classOf(bytes);
    if (c != kNone) {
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
    ::operator delete(p);
}

} // namespace zuno::ui
