#pragma once
#include <cstddef>

namespace zuno::ui {

struct Node;

// An owning handle on a node: a plain count in the node itself, no control block and no
// atomics (nodes live on the main executor). Views copy it freely while a body is built;
// afterwards each node is held by its parent.
class NodePtr {
public:
    NodePtr() noexcept = default;
    NodePtr(std::nullptr_t) noexcept {}
    explicit NodePtr(Node* n) noexcept;
    NodePtr(const NodePtr& o) noexcept;
    NodePtr(NodePtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    NodePtr& operator=(const NodePtr& o) noexcept;
    NodePtr& operator=(NodePtr&& o) noexcept;
    ~NodePtr();

    Node* get() const noexcept { return p_; }
    Node& operator*() const noexcept { return *p_; }
    Node* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept { *this = NodePtr(); }
    friend bool operator==(const NodePtr& a, const NodePtr& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const NodePtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    Node* p_ = nullptr;
};

} // namespace zuno::ui
