#include "platform/ui/Node.hpp"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ZUNO_NODE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZUNO_NODE_POOL 0
#endif
#endif
#ifndef ZUNO_NODE_POOL
#define ZUNO_NODE_POOL 1
#endif

namespace zuno::ui {

namespace {
#if ZUNO_NODE_POOL
// Freed node blocks of this thread, reused before asking the allocator; bounded so a large
// tree torn down once does not hold its memory for ever.
thread_local bool freeNodesGone = false;  // nodes held by statics may outlive the list
struct FreeNodes {
    std::vector<void*> blocks;
    ~FreeNodes() {
        freeNodesGone = true;
        for (void* b : blocks) ::operator delete(b);
    }
};
thread_local FreeNodes freeNodes;
constexpr std::size_t kMaxFreeNodes = 1 << 16;
#endif
} // namespace

void* Node::operator new(std::size_t size) {
#if ZUNO_NODE_POOL
    if (freeNodesGone) return ::operator new(size);
    auto& free = freeNodes.blocks;
    if (size == sizeof(Node) && !free.empty()) {
        void* p = free.back();
        free.pop_back();
        return p;
    }
#endif
    return ::operator new(size);
}

void Node::operator delete(void* p) noexcept {
#if ZUNO_NODE_POOL
    if (freeNodesGone) {
        ::operator delete(p);
        return;
    }
    auto& free = freeNodes.blocks;
    if (free.size() < kMaxFreeNodes) {
        try {
            free.push_back(p);
            return;
        } catch (...) {
        }
    }
#endif
    ::operator delete(p);
}

const NodeExtras& Node::empty() {
    static const NodeExtras none;
    return none;
}

} // namespace zuno::ui
