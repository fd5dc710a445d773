#include "platform/ui/Node.hpp"

#include <vector>

#include "platform/ui/Prefetch.hpp"

namespace zuno::ui {

// Three cache lines: the block pool starts every node on a line.
static_assert(sizeof(Node) <= 192);

// A torn-down tree is cold: asking for all of a node's lines (and its first children's) at once
// keeps its members' destructors from waiting for each line in turn.
Node::~Node() {
    prefetchNode(this);
    prefetchFirst(children);
}

namespace {
thread_local bool retiredGone = false;  // nodes released by statics after the thread's list ended

struct Retired {
    std::vector<Node*> nodes;
    ~Retired() {
        while (!nodes.empty()) {
            Node* n = nodes.back();
            nodes.pop_back();
            delete n;
        }
        retiredGone = true;
    }
};
thread_local Retired retired;
} // namespace

void Node::release(Node* n) noexcept {
    if (kBlocksPooled && n->holdsOnlyMemory() && !retiredGone) {
        try {
            retired.nodes.push_back(n);
            return;
        } catch (...) {  // no room to keep it: it goes now
        }
    }
    delete n;
}

void* Node::operator new(std::size_t size) {
    // A retired node makes room for this one: its block is the next the pool hands out.
    if (!retiredGone && !retired.nodes.empty()) {
        Node* old = retired.nodes.back();
        retired.nodes.pop_back();
        delete old;
    }
    return takeBlock(size);
}
void Node::operator delete(void* p, std::size_t size) noexcept { giveBlock(p, size); }

const NodeExtras& Node::empty() {
    static const NodeExtras none;
    return none;
}

const NodeDetails& Node::noDetails() {
    static const NodeDetails none;
    return none;
}

void Node::setAnchoredId(std::string_view identity) {
    id = identity;
    anchorIsId_ = true;
}

void Node::rekey(std::string_view identity) {
    // The anchor .id() gave outlives the new key, which scroll requests do not know.
    if (anchorIsId_ && identity != id) {
        details().anchor = id.str();
        anchorIsId_ = false;
    }
    id = identity;
}

} // namespace zuno::ui
