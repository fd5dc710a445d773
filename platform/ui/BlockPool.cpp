#include "platform/ui/BlockPool.hpp"

#include <new>

namespace zuno::ui::pool {
namespace {

// Blocks of a class start on a cache line, so a node of three lines spans three and not four.
constexpr std::align_val_t kLine{kStep};
constexpr std::size_t kNone = kClasses;

constexpr std::size_t bytesOf(std::size_t c) {
    return c < kSmallClasses ? (c + 1) * kStep : (2 * kStep * kSmallClasses) << (c - kSmallClasses);
}

std::size_t classOf(std::size_t bytes) {
    if (bytes == 0) return kNone;
    if (isSmall(bytes)) return smallClass(bytes);
    for (std::size_t c = kSmallClasses; c < kClasses; ++c)
        if (bytes <= bytesOf(c)) return c;
    return kNone;
}

// What a block is made with: its class's size while blocks are pooled (any block of a class
// then serves any request of that class), else exactly what was asked, for the sanitizer.
std::size_t blockBytes(std::size_t c, [[maybe_unused]] std::size_t bytes) { return kBlocksPooled ? bytesOf(c) : bytes; }

constexpr Lists initialLists() {
    constexpr std::size_t kBytesPerClass = std::size_t{16} << 20;
    constexpr std::size_t kMaxBlocksPerClass = std::size_t{1} << 16;
    Lists l{};
    for (std::size_t c = 0; c < kClasses; ++c) {
        const std::size_t n = kBytesPerClass / bytesOf(c);
        l.of[c].limit = static_cast<std::uint32_t>(n < kMaxBlocksPerClass ? n : kMaxBlocksPerClass);
    }
    return l;
}

void push(FreeList& l, void* p) noexcept {
    auto* b = static_cast<FreeBlock*>(p);
    b->next = l.head;
    l.head = b;
    ++l.count;
}

// Hands the kept blocks back when the thread ends.
struct Reaper {
    Reaper() noexcept { lists.armed = true; }
    ~Reaper() {
        lists.gone = true;
        for (std::size_t c = 0; c < kClasses; ++c) {
            FreeList& l = lists.of[c];
            while (FreeBlock* b = l.head) {
                l.head = b->next;
                ::operator delete(b, bytesOf(c), kLine);
            }
            l.count = 0;
            l.limit = 0;
        }
    }
};

} // namespace

thread_local constinit Lists lists = initialLists();

void arm() noexcept {
    thread_local Reaper reaper;
    (void)reaper;
}

void* takeFresh(std::size_t bytes) {
    const std::size_t c = classOf(bytes);
    if (c == kNone) return ::operator new(bytes);
    if constexpr (kBlocksPooled) {
        FreeList& l = lists.of[c];
        if (FreeBlock* b = l.head) {  // a large block (small ones were looked for inline)
            l.head = b->next;
            --l.count;
            return b;
        }
    }
    return ::operator new(blockBytes(c, bytes), kLine);
}

void giveBack(void* p, std::size_t bytes) noexcept {
    const std::size_t c = classOf(bytes);
    if (c == kNone) {
        ::operator delete(p);
        return;
    }
    if constexpr (kBlocksPooled) {
        if (!lists.gone) {
            if (!lists.armed) arm();
            FreeList& l = lists.of[c];
            if (l.count < l.limit) {
                push(l, p);
                return;
            }
        }
    }
    ::operator delete(p, blockBytes(c, bytes), kLine);
}

} // namespace zuno::ui::pool
