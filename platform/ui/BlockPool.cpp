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
constexpr std::size_t kStep = 64;
constexpr std::size_t kClasses = 16;       // blocks up to 1 KiB
constexpr std::size_t kMaxPerClass = 4096;  // so one large tree torn down does not keep its memory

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

std::size_t classOf(std::size_t bytes) { return (bytes + kStep - 1) / kStep - 1; }
#endif

} // namespace

void* takeBlock(std::size_t bytes) {
#if ZUNO_BLOCK_POOL
    if (bytes == 0 || poolGone) return ::operator new(bytes);
    const std::size_t c = classOf(bytes);
    if (c >= kClasses) return ::operator new(bytes);
    auto& list = pool.free[c];
    if (!list.empty()) {
        void* p = list.back();
        list.pop_back();
        return p;
    }
    return ::operator new((c + 1) * kStep);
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
    if (c < kClasses) {
        auto& list = pool.free[c];
        if (list.size() < kMaxPerClass) {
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
