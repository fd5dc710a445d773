#pragma once
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/foundation/Published.hpp"
#include "platform/ui/Views.hpp"

namespace zuno::ui {

// What a view inherits from its ancestors.
// The size of the window the views are drawn in.
struct WindowSize {
    double width = 390, height = 844;
    bool operator==(const WindowSize&) const = default;
};

struct EnvironmentValues {
    std::vector<EnvironmentEntry> objects;
    WindowSize window{};
    std::function<void()> dismiss;  // closes the sheet or pops the navigation level the view is in
    ColorScheme colorScheme = ColorScheme::light;

    template <class T>
    std::shared_ptr<T> object() const {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (it->type == typeid(T)) return std::static_pointer_cast<T>(it->object);
        return nullptr;
    }
};

// A view with state: created once per identity, kept while the identity stays in the tree,
// destroyed when it leaves. Its members are its view state; body() builds its content.
class Component : public std::enable_shared_from_this<Component> {
public:
    Component() : cell_(std::make_shared<RenderCell>()) {}
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    virtual View body() = 0;

    // Environment, as of the latest render of this view. A store taken from it while the
    // body is built is observed from then on, as if observe() had been called.
    template <class T>
    std::shared_ptr<T> environmentObject() const {
        auto object = env_ ? env_->object<T>() : nullptr;
        if constexpr (std::is_base_of_v<ObservableObject, T>) {
            if (object && ReadScope::current() == &cell_) const_cast<Component*>(this)->observeOnce(*object);
        }
        return object;
    }
    void dismiss() const {
        if (env_ && env_->dismiss) env_->dismiss();
    }
    ColorScheme colorScheme() const { return env_ ? env_->colorScheme : ColorScheme::light; }
    WindowSize windowSize() const { return env_ ? env_->window : WindowSize{}; }

protected:
    // Every change of the store (or field) redraws this view.
    void observe(ObservableObject& object) { observations_.push_back(object.subscribe(redrawer())); }
    template <class T>
    void observe(Published<T>& field) {
        observations_.push_back(field.subscribeChange(redrawer()));
    }

private:
    friend class Host;
    std::function<void()> redrawer() const {
        return [weak = std::weak_ptr<RenderCell>(cell_)] {
            if (auto c = weak.lock()) markNeedsRender(*c);
        };
    }
    void observeOnce(ObservableObject& object) {
        for (auto& [o, sub] : autoObserved_)
            if (o == &object && sub.active()) return;
        std::erase_if(autoObserved_, [](auto& e) { return !e.second.active(); });
        autoObserved_.emplace_back(&object, object.subscribe(redrawer()));
    }

    std::shared_ptr<RenderCell> cell_;
    OwnerRef ownerRef_;  // what its nodes hold; made by the host the first time it resolves them
    std::shared_ptr<const EnvironmentValues> env_;
    std::vector<Subscription> observations_;
    std::vector<std::pair<const ObservableObject*, Subscription>> autoObserved_;
};

// A stateful child view at this position (or with this explicit id). `make` runs only when
// the identity is new; `configure` runs on every render to hand over fresh inputs.
template <class C>
View child(std::function<std::shared_ptr<C>()> make, std::function<void(C&)> configure = {}) {
    auto n = makeNode(Kind::component);
    ComponentSlot s{typeid(C), typeid(C).name(), [make] { return std::static_pointer_cast<Component>(make()); }, {}};
    if (configure) s.configure = [configure](Component& c) { configure(static_cast<C&>(c)); };
    n->extras().slot = std::move(s);
    return View(n);
}
template <class C, class... Args>
View embed(Args... args) {
    return child<C>([args...] { return std::make_shared<C>(args...); });
}

} // namespace zuno::ui
