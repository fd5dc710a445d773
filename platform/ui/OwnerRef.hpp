#pragma once
#include <cstdint>
#include <memory>
#include <utility>

namespace zuno::ui {

class Component;

// Where the nodes a component built find it: one cell per component, held by the component
// and its nodes with a plain count (nodes and components live on the main executor), so the
// thousands of nodes of a redraw do not each take a weak reference's atomic count.
struct OwnerCell {
    std::weak_ptr<Component> component;
    std::uint32_t refs = 0;
};

class OwnerRef {
public:
    OwnerRef() noexcept = default;
    explicit OwnerRef(OwnerCell* c) noexcept : c_(c) {
        if (c_) ++c_->refs;
    }
    OwnerRef(const OwnerRef& o) noexcept : OwnerRef(o.c_) {}
    OwnerRef(OwnerRef&& o) noexcept : c_(std::exchange(o.c_, nullptr)) {}
    OwnerRef& operator=(OwnerRef o) noexcept {
        std::swap(c_, o.c_);
        return *this;
    }
    ~OwnerRef() {
        if (c_ && --c_->refs == 0) delete c_;
    }

    // The component, while it lives.
    std::shared_ptr<Component> lock() const { return c_ ? c_->component.lock() : nullptr; }
    explicit operator bool() const noexcept { return c_ != nullptr; }
    friend bool operator==(const OwnerRef& a, const OwnerRef& b) noexcept { return a.c_ == b.c_; }

private:
    OwnerCell* c_ = nullptr;
};

} // namespace zuno::ui
