#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/foundation/Published.hpp"
#include "platform/ui/RenderCell.hpp"

namespace zuno::ui {

// A two-way reference to a value somewhere else.
template <class T>
class Binding {
public:
    Binding() = default;
    Binding(std::function<T()> get, std::function<void(T)> set) : get_(std::move(get)), set_(std::move(set)) {}

    static Binding constant(T v) {
        auto box = std::make_shared<T>(std::move(v));
        return Binding([box] { return *box; }, [](T) {});
    }

    T get() const { return get_ ? get_() : T(); }
    void set(T v) const {
        if (set_) set_(std::move(v));
    }
    explicit operator bool() const { return static_cast<bool>(get_); }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
};

// View state: a value kept by the owning view for as long as its identity lives. Writing it
// redraws the components that read it. The storage is shared so bindings and tasks outliving
// a redraw stay valid.
template <class T>
class State {
    struct Box {
        T value;
        ReadTracker readers;
    };

public:
    State() : box_(std::make_shared<Box>()) {}
    State(T initial) : box_(std::make_shared<Box>(Box{std::move(initial), {}})) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    const T& get() const {
        box_->readers.noteRead();
        return box_->value;
    }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }
    operator const T&() const { return get(); }
    // The value, read without counting as a read of the component drawing now.
    const T& peek() const { return box_->value; }

    void set(T v) {
        box_->value = std::move(v);
        box_->readers.changed();
    }
    State& operator=(T v) {
        set(std::move(v));
        return *this;
    }
    template <class F>
    void modify(F&& f) {
        std::forward<F>(f)(box_->value);
        box_->readers.changed();
    }

    Binding<T> binding() const {
        auto box = box_;
        return Binding<T>(
            [box] {
                box->readers.noteRead();
                return box->value;
            },
            [box](T v) {
                box->value = std::move(v);
                box->readers.changed();
            });
    }

private:
    std::shared_ptr<Box> box_;
};

// A binding to a store's published field; writing goes through set() so subscribers hear it.
template <class T>
Binding<T> bind(Published<T>& p) {
    return Binding<T>([&p] { return p.get(); }, [&p](T v) { p.set(std::move(v)); });
}

// A Boolean view of an optional: true while set; writing false clears it, true does nothing.
template <class T>
Binding<bool> isPresent(const Binding<std::optional<T>>& b) {
    return Binding<bool>([b] { return b.get().has_value(); },
                         [b](bool v) {
                             if (!v) b.set(std::nullopt);
                         });
}

// Which field has the keyboard focus; empty when none. resignAllFocus() clears every one.
template <class T>
class FocusState {
public:
    FocusState() : state_(std::make_shared<State<std::optional<T>>>()) {
        auto s = state_;
        token_ = registerFocusClearer([w = std::weak_ptr<State<std::optional<T>>>(s)] {
            if (auto p = w.lock(); p && p->get().has_value()) p->set(std::nullopt);
        });
    }
    FocusState(const FocusState&) = delete;
    FocusState& operator=(const FocusState&) = delete;
    ~FocusState() { unregisterFocusClearer(token_); }

    const std::optional<T>& get() const { return state_->get(); }
    void set(std::optional<T> v) { state_->set(std::move(v)); }
    Binding<std::optional<T>> binding() const { return state_->binding(); }

    static std::uint64_t registerFocusClearer(std::function<void()> f);
    static void unregisterFocusClearer(std::uint64_t token);

private:
    std::shared_ptr<State<std::optional<T>>> state_;
    std::uint64_t token_ = 0;
};

std::uint64_t registerFocusClearerImpl(std::function<void()> f);
void unregisterFocusClearerImpl(std::uint64_t token);
// Hides the keyboard: every focus state lets go of its field.
void resignAllFocus();

template <class T>
std::uint64_t FocusState<T>::registerFocusClearer(std::function<void()> f) {
    return registerFocusClearerImpl(std::move(f));
}
template <class T>
void FocusState<T>::unregisterFocusClearer(std::uint64_t token) {
    unregisterFocusClearerImpl(token);
}

} // namespace zuno::ui
