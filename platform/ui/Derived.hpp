#pragma once
#include <functional>
#include <utility>

#include "platform/foundation/Published.hpp"
#include "platform/ui/State.hpp"

namespace zuno::ui {

// View state computed from a store. The store's changes are heard off the render, once per turn
// in which it changed, and the value is computed again then: the components that read it redraw
// only when the value itself changes, not on every write of the store (a new message rewrites
// the conversation list, and a screen that shows one row's title need not draw again for it).
// The computation reads the store as it is then; it is not tracked.
template <class T>
class Derived {
public:
    Derived(ObservableObject& source, std::function<T()> compute) : compute_(std::move(compute)), state_(compute_()) {
        subscription_ = source.subscribe([this] { refresh(); });
    }
    Derived(const Derived&) = delete;
    Derived& operator=(const Derived&) = delete;

    const T& get() const { return state_.get(); }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }

    // Computes the value again now; its readers hear of it only if it changed.
    void refresh() {
        T now = compute_();
        if (!(now == state_.peek())) state_.set(std::move(now));
    }

private:
    std::function<T()> compute_;
    State<T> state_;
    Subscription subscription_;
};

} // namespace zuno::ui
