#include "platform/ui/Node.hpp"

#include "platform/ui/Prefetch.hpp"

namespace zuno::ui {

// Four cache lines: the block pool starts every node on a line.
static_assert(sizeof(Node) <= 256);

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

const NodeDetails& Node::noDetails() {
    static const NodeDetails none;
    return none;
}

void Node::setAnchoredId(std::string identity) {
    id = std::move(identity);
    anchorIsId_ = true;
}

void Node::rekey(std::string identity) {
    // The anchor .id() gave outlives the new key, which scroll requests do not know.
    if (anchorIsId_ && identity != id) {
        details().anchor = std::move(id);
        anchorIsId_ = false;
    }
    id = std::move(identity);
}

} // namespace zuno::ui
