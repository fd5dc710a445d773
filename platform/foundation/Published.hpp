#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/async/MainExecutor.hpp"

namespace zuno {

// A list of callbacks. Removal during delivery is safe: delivery walks a snapshot and skips
// entries removed meanwhile.
class ChangeSignal {
    struct State {
        std::map<std::uint64_t, std::function<void()>> slots;
        std::uint64_t next = 1;
    };

public:
    // Keeps its callback connected while it lives.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
        Subscription(Subscription&& o) noexcept : state_(std::move(o.state_)), id_(o.id_) { o.id_ = 0; }
        Subscription& operator=(Subscription&& o) noexcept {
            if (this != &o) {
                cancel();
                state_ = std::move(o.state_);
                id_ = o.id_;
                o.id_ = 0;
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { cancel(); }
        void cancel() {
            if (auto s = state_.lock(); s && id_) s->slots.erase(id_);
            id_ = 0;
            state_.reset();
        }
        bool active() const { return id_ != 0 && !state_.expired(); }

    private:
        std::weak_ptr<State> state_;
        std::uint64_t id_ = 0;
    };

    ChangeSignal() : state_(std::make_shared<State>()) {}
    ChangeSignal(const ChangeSignal&) = delete;
    ChangeSignal& operator=(const ChangeSignal&) = delete;

    [[nodiscard]] Subscription connect(std::function<void()> f) {
        auto id = state_->next++;
        state_->slots.emplace(id, std::move(f));
        return Subscription(state_, id);
    }

    // Calls every connected callback now, on the calling thread.
    void emit() const {
        auto state = state_;
        std::vector<std::uint64_t> ids;
        ids.reserve(state->slots.size());
        for (auto& [id, f] : state->slots) ids.push_back(id);
        for (auto id : ids) {
            auto it = state->slots.find(id);
            if (it == state->slots.end()) continue;
            auto f = it->second;  // the callback may disconnect itself
            f();
        }
    }

    // Calls every connected callback on the main executor, after the current handler.
    void emitOnMain() const {
        std::weak_ptr<State> weak = state_;
        asio::post(mainExecutor(), [weak] {
            auto state = weak.lock();
            if (!state) return;
            std::vector<std::uint64_t> ids;
            ids.reserve(state->slots.size());
            for (auto& [id, f] : state->slots) ids.push_back(id);
            for (auto id : ids) {
                auto it = state->slots.find(id);
                if (it == state->slots.end()) continue;
                auto f = it->second;
                f();
            }
        });
    }

    std::size_t size() const { return state_->slots.size(); }

private:
    std::shared_ptr<State> state_;
};

using Subscription = ChangeSignal::Subscription;

// A store: an object with published fields. Any change of one of them is announced once more
// on `objectChanged`, so a screen can observe the whole store with one subscription.
class ObservableObject {
public:
    ObservableObject() = default;
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;
    virtual ~ObservableObject() = default;

    [[nodiscard]] Subscription subscribe(std::function<void()> f) { return objectChanged_.connect(std::move(f)); }
    // For changes that are not a published field (a store's derived state).
    void sendChange() { objectChanged_.emitOnMain(); }

private:
    ChangeSignal objectChanged_;
};

// The observable-store value. Stores and screens touch it only on the main executor;
// subscribers are called on the main executor after each change (never inside set()),
// and read the value as it is then.
template <class T>
class Published {
public:
    Published() : value_() {}
    explicit Published(T initial) : value_(std::move(initial)) {}
    explicit Published(ObservableObject* owner, T initial = T()) : value_(std::move(initial)), owner_(owner) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }
    operator const T&() const { return value_; }

    void set(T v) {
        value_ = std::move(v);
        announce();
    }
    Published& operator=(T v) {
        set(std::move(v));
        return *this;
    }
    // Changes the value in place and announces it once.
    template <class F>
    void modify(F&& f) {
        std::forward<F>(f)(value_);
        announce();
    }

    // The callback gets the value current at delivery.
    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> f) {
        return changed_.connect([this, f = std::move(f)] { f(value_); });
    }
    [[nodiscard]] Subscription subscribeChange(std::function<void()> f) { return changed_.connect(std::move(f)); }

private:
    void announce() {
        changed_.emitOnMain();
        if (owner_) owner_->sendChange();
    }

    T value_;
    ObservableObject* owner_ = nullptr;
    ChangeSignal changed_;
};

} // namespace zuno
