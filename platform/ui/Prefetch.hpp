#pragma once
#include <cstddef>
#include <span>

#include "platform/ui/Node.hpp"

namespace zuno::ui {

// A tree of thousands of nodes does not fit the caches: a walk that asks for the siblings it
// reaches next while it works below the current one does not wait for each of them in turn.
inline void prefetchNode(const Node* n) {
    const char* p = reinterpret_cast<const char*>(n);
    for (std::size_t at = 0; at < sizeof(Node); at += 64) __builtin_prefetch(p + at);
}

// How many siblings ahead a walk asks for.
inline constexpr std::size_t kPrefetchAhead = 2;

inline void prefetchAhead(std::span<const NodePtr> siblings, std::size_t i) {
    if (i + kPrefetchAhead < siblings.size()) prefetchNode(siblings[i + kPrefetchAhead].get());
}
inline void prefetchFirst(std::span<const NodePtr> siblings) {
    for (std::size_t i = 0; i < siblings.size() && i < kPrefetchAhead; ++i) prefetchNode(siblings[i].get());
}

} // namespace zuno::ui
