#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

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
        if (state_->slots.empty()) return;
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

// The base of every store: an object with published fields, observed as a whole.
// - `objectWillChange` fires on the calling thread immediately before each write of a published
//   field (one announcement per write, also when the value stays equal), as screens and tests
//   that count writes expect.
// - `subscribe` callbacks run on the main executor once per turn in which anything was written,
//   however many writes there were: a reload that rewrites a thousand rows redraws once.
class ObservableObject {
    struct Coalescer {
        ChangeSignal changed;
        bool posted = false;
    };

public:
    ObservableObject() : coalescer_(std::make_shared<Coalescer>()) {}
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;
    virtual ~ObservableObject() = default;

    // Coalesced: at most one call per turn of the main executor.
    [[nodiscard]] Subscription subscribe(std::function<void()> f) { return coalescer_->changed.connect(std::move(f)); }
    // Synchronous, before every single write.
    [[nodiscard]] Subscription subscribeWillChange(std::function<void()> f) { return objectWillChange_.connect(std::move(f)); }
    // Announces a change that is not a published field (a store's derived state).
    void sendChange() {
        ++changeCount_;
        objectWillChange_.emit();
        if (coalescer_->posted || coalescer_->changed.size() == 0) return;
        coalescer_->posted = true;
        std::weak_ptr<Coalescer> weak = coalescer_;
        asio::post(mainExecutor(), [weak] {
            auto c = weak.lock();
            if (!c) return;
            c->posted = false;
            c->changed.emit();
        });
    }
    // Every announcement since construction.
    std::uint64_t changeCount() const { return changeCount_; }

private:
    ChangeSignal objectWillChange_;
    std::shared_ptr<Coalescer> coalescer_;
    std::uint64_t changeCount_ = 0;
};

// Reports which published values are read: the view layer installs one while a screen builds
// its body, so a change redraws the screens that read the value (and only those).
class PublishedReadHook {
public:
    virtual void onRead(const ChangeSignal& changed) = 0;

protected:
    ~PublishedReadHook() = default;
};
inline PublishedReadHook*& publishedReadHook() {
    static thread_local PublishedReadHook* hook = nullptr;
    return hook;
}

// The observable-store value. Stores and screens touch it only on the main executor;
// subscribers are called on the main executor after each change (never inside set()),
// and read the value as it is then. A field of an ObservableObject announces each write
// through its owner.
template <class T>
class Published {
public:
    Published() : value_() {}
    explicit Published(T initial) : value_(std::move(initial)) {}
    explicit Published(ObservableObject* owner, T initial = T()) : value_(std::move(initial)), owner_(owner) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const {
        if (auto* hook = publishedReadHook()) hook->onRead(changed_);
        return value_;
    }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }
    operator const T&() const { return get(); }
    // The value, read without counting as a read of the screen drawing now (for a value derived
    // from it that is heard on its own).
    const T& peek() const { return value_; }

    void set(T v) {
        announce();
        value_ = std::move(v);
    }
    Published& operator=(T v) {
        set(std::move(v));
        return *this;
    }
    // Changes the value in place and announces it once.
    template <class F>
    void modify(F&& f) {
        announce();
        std::forward<F>(f)(value_);
    }

    // The callback gets the value current at delivery.
    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> f) {
        return changed_.connect([this, f = std::move(f)] { f(value_); });
    }
    [[nodiscard]] Subscription subscribeChange(std::function<void()> f) { return changed_.connect(std::move(f)); }

    // Counts the writes: an index kept beside the value is current while this is unchanged.
    std::uint64_t version() const { return version_; }

private:
    // Before the write: the owner's will-change listeners run first; field subscribers are called
    // later on the main executor and read the value then.
    void announce() {
        ++version_;
        if (owner_) owner_->sendChange();
        if (changed_.size() != 0) changed_.emitOnMain();
    }

    T value_;
    std::uint64_t version_ = 0;
    ObservableObject* owner_ = nullptr;
    ChangeSignal changed_;
};

} // namespace zuno
