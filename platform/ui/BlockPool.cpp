#include "platform/ui/BlockPool.hpp"

#include <atomic>
#include <cstdint>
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

// Small blocks are cut one after another from slabs, in the order they are first asked for: the
// nodes, lists and strings of a row built together lie together, and a walk over a tree reads
// them as a stream instead of one scattered line at a time. A slab goes back to the system when
// every block cut from it has left the pool (and its thread cuts no more from it). Blocks may be
// freed on another thread than the one that cut them, so the count is atomic; it changes only
// when a block is cut or leaves the pool for good, never when the pool hands one out again.
constexpr std::size_t kSlabBytes = std::size_t{256} << 10;
constexpr std::align_val_t kSlabAlign{kSlabBytes};

struct SlabHead {
    std::atomic<std::uint32_t> live;  // blocks cut and not yet gone, plus one while it is cut from
};
static_assert(sizeof(SlabHead) <= kStep);

SlabHead* slabOf(void* p) noexcept {
    return reinterpret_cast<SlabHead*>(reinterpret_cast<std::uintptr_t>(p) & ~(kSlabBytes - 1));
}

void letGo(SlabHead* slab) noexcept {
    if (slab->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        slab->~SlabHead();
        ::operator delete(slab, kSlabBytes, kSlabAlign);
    }
}

struct Cutter {
    char* next = nullptr;
    char* end = nullptr;
};
thread_local constinit Cutter cutter;

void* cut(std::size_t bytes) {
    if (static_cast<std::size_t>(cutter.end - cutter.next) < bytes) {
        void* fresh = ::operator new(kSlabBytes, kSlabAlign);
        new (fresh) SlabHead{1};
        if (cutter.next) letGo(slabOf(cutter.next - 1));
        else if (!lists.gone) arm();  // the thread's end lets the slab it cuts from go
        cutter.next = static_cast<char*>(fresh) + kStep;
        cutter.end = static_cast<char*>(fresh) + kSlabBytes;
    }
    void* p = cutter.next;
    cutter.next += bytes;
    slabOf(p)->live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

// A small block leaves the pool for good.
void drop(void* p) noexcept { letGo(slabOf(p)); }

// Hands the kept blocks back when the thread ends.
struct Reaper {
    Reaper() noexcept { lists.armed = true; }
    ~Reaper() {
        lists.gone = true;
        for (std::size_t c = 0; c < kClasses; ++c) {
            FreeList& l = lists.of[c];
            while (FreeBlock* b = l.head) {
                l.head = b->next;
                if (c < kSmallClasses) drop(b);
                else ::operator delete(b, bytesOf(c), kLine);
            }
            l.count = 0;
            l.limit = 0;
        }
        if (cutter.next) letGo(slabOf(cutter.next - 1));
        cutter = {};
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
        if (c < kSmallClasses) return cut(bytesOf(c));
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
        if (c < kSmallClasses) {
            drop(p);
            return;
        }
    }
    ::operator delete(p, blockBytes(c, bytes), kLine);
}

} // namespace zuno::ui::pool
