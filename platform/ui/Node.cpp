#include "platform/ui/Node.hpp"

#include "platform/ui/Prefetch.hpp"

namespace zuno::ui {

// A torn-down tree is cold: asking for all of a node's lines (and its first children's) at once
// keeps its members' destructors from waiting for each line in turn.
Node::~Node() {
    prefetchNode(this);
    prefetchFirst(children);
}

void* Node::operator new(std::size_t size) { return takeBlock(size); }
void Node::operator delete(void* p, std::size_t size) noexcept { giveBlock(p, size); }

const NodeExtras& Node::empty() {
    static const NodeExtras none;
    return none;
}

} // namespace zuno::ui
