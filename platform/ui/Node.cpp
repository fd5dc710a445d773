#include "platform/ui/Node.hpp"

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

// Released nodes waiting to be torn down, linked through `parent`, which nothing reads once a
// node is released. Plain data, so reaching it costs no call per node.
struct RetiredList {
    Node* head = nullptr;
    bool armed = false;  // the thread's end will tear down what still waits
    bool gone = false;   // ... and has: nodes released by statics after it go at once
};
thread_local constinit RetiredList retired;

Node* popRetired() noexcept {
    Node* n = retired.head;
    if (n) retired.head = n->parent;
    return n;
}

struct RetiredReaper {
    RetiredReaper() noexcept { retired.armed = true; }
    ~RetiredReaper() {
        while (Node* n = popRetired()) delete n;  // may retire more; each is taken in turn
        retired.gone = true;
    }
};

} // namespace

void Node::release(Node* n) noexcept {
    if (kBlocksPooled && n->holdsOnlyMemory() && !retired.gone) {
        if (!retired.armed) {
            thread_local RetiredReaper reaper;
            (void)reaper;
        }
        n->parent = retired.head;
        retired.head = n;
        return;
    }
    delete n;
}

void* Node::operator new(std::size_t size) {
    // A retired node makes room for this one: its block is the next the pool hands out.
    if (Node* old = popRetired()) delete old;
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
    if (id == identity) return;  // a kept row keyed again
    // The anchor .id() gave outlives the new key, which scroll requests do not know.
    if (anchorIsId_ && identity != id) {
        details().anchor = id.str();
        anchorIsId_ = false;
    }
    id = identity;
}

void Node::takeContentOf(Node& built) {
    kind = built.kind;
    disabled = built.disabled;
    hidden = built.hidden;
    hitTesting = built.hitTesting;
    accessibilityHidden = built.accessibilityHidden;
    horizontal = built.horizontal;
    showsIndicators = built.showsIndicators;
    modViews = built.modViews;
    role = built.role;
    extras_ = std::move(built.extras_);
    details_ = std::move(built.details_);
    children = std::move(built.children);
    mods = std::move(built.mods);
    if (built.rowHeight > 0) rowHeight = built.rowHeight;
    text = std::move(built.text);
    symbol = std::move(built.symbol);
    accessibilityId = std::move(built.accessibilityId);
    // The built view's own .id() stays its scroll anchor under the key this node has.
    if (built.anchorIsId_ && built.id != id) details().anchor = built.id.str();
}

} // namespace zuno::ui
