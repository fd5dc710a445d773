#pragma once
#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Node.hpp"
#include "platform/ui/State.hpp"

namespace zuno::ui {

// A pushed screen that hides its back button keeps the edge swipe back when a view in it
// carries a modifier of this name.
inline constexpr std::string_view kInteractivePopMarker = "interactivePopEnabled";


class ScrollProxy;

struct Font {
    std::string style;   // "largeTitle", "title", "headline", "body", "callout", "caption", "caption2", ...
    double size = 0;     // system font size when no style
    std::string weight;  // "regular", "medium", "semibold", "bold", ...
    std::string design;  // "monospaced", "rounded"
    static Font system(double size, std::string weight = "regular", std::string design = {}) {
        return Font{{}, size, std::move(weight), std::move(design)};
    }
    static Font textStyle(std::string s, std::string weight = {}) { return Font{std::move(s), 0, std::move(weight), {}}; }
    static Font largeTitle() { return textStyle("largeTitle"); }
    static Font title() { return textStyle("title"); }
    static Font title2() { return textStyle("title2"); }
    static Font title3() { return textStyle("title3"); }
    static Font headline() { return textStyle("headline"); }
    static Font subheadline() { return textStyle("subheadline"); }
    static Font body() { return textStyle("body"); }
    static Font callout() { return textStyle("callout"); }
    static Font footnote() { return textStyle("footnote"); }
    static Font caption() { return textStyle("caption"); }
    static Font caption2() { return textStyle("caption2"); }
    Font weighted(std::string w) const {
        Font f = *this;
        f.weight = std::move(w);
        return f;
    }
};

// A shape's outline, for clipShape, contentShape, background and Shape views.
struct ShapeSpec {
    enum class Type { rectangle, roundedRectangle, circle, capsule, corners };
    Type type = Type::rectangle;
    double radius = 0;
    bool continuous = false;
    // Selective corners (top-left, top-right, bottom-right, bottom-left).
    bool tl = true, tr = true, br = true, bl = true;
    static ShapeSpec rectangle() { return {}; }
    static ShapeSpec rounded(double r, bool continuous = false) { return {Type::roundedRectangle, r, continuous}; }
    static ShapeSpec circle() { return {Type::circle}; }
    static ShapeSpec capsule(bool continuous = false) { return {Type::capsule, 0, continuous}; }
    static ShapeSpec corners(double r, bool tl, bool tr, bool br, bool bl) {
        return {Type::corners, r, true, tl, tr, br, bl};
    }
    std::string describe() const;
    // What a modifier drawing the shape records: its description, radius, type and corners.
    void recordInto(ModArgs& args) const;
};

struct EdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
};

enum class Edges { all, horizontal, vertical, top, bottom, leading, trailing };

struct FrameSpec {
    std::optional<double> width{}, height{}, minWidth{}, maxWidth{}, minHeight{}, maxHeight{};
    Alignment alignment = Alignment::center;
};
inline constexpr double infinity = 1e300;

// A handle on a node: builders make one, modifiers record onto it and return it.
class View {
public:
    View();  // an empty view
    explicit View(NodePtr n) : node_(std::move(n)) {}
    const NodePtr& node() const { return node_; }
    Node* operator->() const { return node_.get(); }

    // Identity, accessibility, state flags
    View id(const std::string& identity) const;
    View accessibilityIdentifier(std::string_view v) const;
    View accessibilityLabel(std::string v) const;
    View accessibilityHidden(bool h = true) const;
    View accessibilityElement(const std::string& children) const;  // "combine", "contain", "ignore"
    View disabled(bool d = true) const;
    View hidden(bool h = true) const;
    View allowsHitTesting(bool h) const;

    // Layout and paint
    View padding(double v = 16) const;
    View padding(Edges edges, double v = 16) const;
    View padding(EdgeInsets insets) const;
    View frame(FrameSpec f) const;
    View frame(double width, double height, Alignment a = Alignment::center) const;
    View fixedSize(bool horizontal = true, bool vertical = true) const;
    View background(const Color& c) const;
    View background(const View& v, Alignment a = Alignment::center) const;
    View background(const ShapeSpec& shape, const Color& fill) const;
    View overlay(const View& v, Alignment a = Alignment::center) const;
    View foregroundColor(const Color& c) const;
    View tint(const Color& c) const;
    View font(const Font& f) const;
    View bold(bool b = true) const;
    View italic() const;
    View monospacedDigit() const;
    View lineLimit(int n) const;
    View lineLimit(int lo, int hi) const;
    View lineSpacing(double v) const;
    View minimumScaleFactor(double v) const;
    View truncationMode(const std::string& mode) const;  // "tail", "middle", "head"
    View multilineTextAlignment(Alignment a) const;
    View textSelection(bool enabled = true) const;
    View offset(double x, double y) const;
    View scaleEffect(double s) const;
    View rotationEffect(double degrees) const;
    View opacity(double o) const;
    View blur(double radius) const;
    View shadow(const Color& c, double radius, double x = 0, double y = 0) const;
    View clipShape(const ShapeSpec& s) const;
    View clipped() const;
    View cornerRadius(double r) const;
    View contentShape(const ShapeSpec& s) const;
    View zIndex(double z) const;
    View ignoresSafeArea() const;
    View aspectRatio(std::optional<double> ratio, const std::string& mode) const;  // "fit", "fill"
    View resizable() const;
    View scaledToFit() const { return aspectRatio(std::nullopt, "fit"); }
    View scaledToFill() const { return aspectRatio(std::nullopt, "fill"); }
    View fill(const Color& c) const;
    View fill(const View& gradient) const;
    View stroke(const Color& c, double lineWidth = 1, std::vector<double> dash = {}) const;
    View buttonStyle(const std::string& style) const;  // "plain", "bordered", "borderedProminent", "borderless"
    View listStyle(const std::string& style) const;    // "plain", "grouped", "insetGrouped"
    View listRowInsets(EdgeInsets e) const;
    View listRowBackground(const Color& c) const;
    View listRowSeparatorHidden() const;
    View scrollContentBackgroundHidden() const;
    View textFieldStyle(const std::string& style) const;
    View submitLabel(const std::string& label) const;
    View autocapitalizationNever() const;
    View autocorrectionDisabled() const;
    View keyboardType(const std::string& type) const;
    View pickerStyle(const std::string& style) const;
    View progressViewStyle(const std::string& style) const;
    View colorScheme(ColorScheme s) const;
    View rowHeight(double h) const;
    View scrollProxy(const ScrollProxy& proxy) const;  // on a ScrollView or List  // the lazy-row height of the viewport model

    // Animation intent
    View animation(const Animation& a) const;
    View transition(const Transition& t) const;

    // Navigation chrome
    View navigationTitle(const std::string& t) const;
    View navigationBarHidden(bool h = true) const;
    View navigationBarBackButtonHidden(bool h = true) const;
    View tabBarHidden(bool h = true) const;
    View toolbarItem(const std::string& placement, const View& item) const;  // "cancellationAction", "confirmationAction", "topBarLeading", ...
    View tabItem(const std::string& title, const std::string& symbol) const;
    View badge(int count) const;
    View badge(const std::string& text) const;

    // Actions
    View onSubmit(std::function<void()> f) const;
    View onTapGesture(std::function<void()> f, int count = 1) const;
    // A tap told where it landed in this view (no location when the tap named none).
    View onTapGestureAt(std::function<void(std::optional<TapLocation>)> f, int count = 1) const;
    View simultaneousTapGesture(std::function<void()> f, int count = 1) const;
    View onLongPressGesture(std::function<void()> f, double minimumDuration = 0.5, double maximumDistance = 10) const;
    // The same, and `ended` when the recognised press lets go.
    View onLongPressGesture(std::function<void()> f, double minimumDuration, double maximumDistance,
                            std::function<void()> ended) const;
    View gesture(DragGesture g) const;
    View simultaneousGesture(DragGesture g) const;
    View gesture(MagnifyGesture g) const;
    // A drag source of a text payload; `began` hears the start of each drag.
    View draggable(const std::string& text, std::function<void()> began = {}) const;
    // A drop target: `f` takes the dropped items and answers whether it took them; `entered`
    // hears each drag that comes over it, before anything is dropped.
    View dropDestination(std::function<bool(const std::vector<std::string>&)> f,
                         std::function<void()> entered = {}) const;
    View swipeActions(Edge edge, bool allowsFullSwipe, std::initializer_list<View> buttons) const;
    View swipeActions(Edge edge, bool allowsFullSwipe, const std::vector<View>& buttons) const;
    View contextMenu(const std::vector<View>& items) const;
    View refreshable(std::function<Task<void>()> action) const;
    template <class T>
    View focused(const Binding<std::optional<T>>& focus, T value) const {
        node_->extras().focusIsSet = [focus, value] { return focus.get() == std::optional<T>(value); };
        node_->extras().focusSet = [focus, value] { focus.set(value); };
        return *this;
    }

    // Lifecycle
    View onAppear(std::function<void()> f) const;
    View onDisappear(std::function<void()> f) const;
    View task(std::function<Task<void>()> f) const;
    View task(const std::string& id, std::function<Task<void>()> f) const;
    // Fires only when the value differs from the one of the previous render (never initially).
    template <class T, class F>
    View onChange(const T& value, F action) const {
        ChangeHook h;
        h.value = std::make_shared<TypedValueBox<T>>(value);
        h.fire = [action](const ValueBox& o, const ValueBox& n) {
            action(static_cast<const TypedValueBox<T>&>(o).value, static_cast<const TypedValueBox<T>&>(n).value);
        };
        node_->extras().changes.push_back(std::move(h));
        return *this;
    }
    View onTimer(std::chrono::steady_clock::duration every, std::function<void()> f) const;

    // Presentations
    View sheet(const Binding<bool>& isPresented, std::function<View()> content, std::vector<std::string> detents = {},
               bool dragIndicator = false) const;
    template <class Item, class IdF, class F>
    View sheet(const Binding<std::optional<Item>>& item, IdF idOf, F content, std::vector<std::string> detents = {},
               bool dragIndicator = false) const {
        return itemPresentation(Presentation::Style::sheet, item, idOf, content, std::move(detents), dragIndicator);
    }
    View fullScreenCover(const Binding<bool>& isPresented, std::function<View()> content) const;
    template <class Item, class IdF, class F>
    View fullScreenCover(const Binding<std::optional<Item>>& item, IdF idOf, F content) const {
        return itemPresentation(Presentation::Style::fullScreenCover, item, idOf, content, {}, false);
    }
    View popover(const Binding<bool>& isPresented, std::function<View()> content) const;
    View alert(const std::string& title, const Binding<bool>& isPresented, std::vector<View> buttons,
               const std::string& message = {}) const;
    View confirmationDialog(const std::string& title, const Binding<bool>& isPresented, std::vector<View> buttons,
                            const std::string& message = {}) const;
    View interactiveDismissDisabled(bool d = true) const;
    // A wrapped platform piece (photo picker, file importer, camera, share sheet, ...) presented
    // as a sheet while the flag holds. Completing it hands over the picked items and clears the
    // flag; cancelling only clears it.
    View platformPiece(const std::string& name, const Binding<bool>& isPresented,
                       std::vector<std::pair<std::string, std::string>> options,
                       std::function<void(const std::vector<std::string>&)> complete, std::function<void()> cancel = {}) const;

    // Environment
    template <class T>
    View environmentObject(std::shared_ptr<T> object) const {
        node_->extras().environment.push_back(EnvironmentEntry{typeid(T), std::static_pointer_cast<void>(std::move(object))});
        return *this;
    }

    View mod(Mod m) const;  // records a modifier the renderer knows by name
    // Records a modifier of that kind in place, with its arguments and the view it carries, and
    // returns it for the rest (colours, later arguments); the reference holds until the node's
    // next modifier.
    Mod& record(ModKind k, std::initializer_list<ModArg> args = {}, NodePtr view = nullptr) const;

private:
    View add(ModKind k, std::initializer_list<ModArg> args = {}) const {
        record(k, args);
        return *this;
    }
    View withColor(ModKind k, const Color& c) const;
    template <class Item, class IdF, class F>
    View itemPresentation(Presentation::Style style, const Binding<std::optional<Item>>& item, IdF idOf, F content,
                          std::vector<std::string> detents, bool dragIndicator) const {
        Presentation p;
        p.style = style;
        p.isPresented = [item] { return item.get().has_value(); };
        p.dismiss = [item] { item.set(std::nullopt); };
        p.itemId = [item, idOf] {
            auto v = item.get();
            return v ? std::string(idOf(*v)) : std::string();
        };
        p.content = [item, content]() -> NodePtr {
            auto v = item.get();
            if (!v) return nullptr;
            return View(content(*v)).node();
        };
        p.detents = std::move(detents);
        p.dragIndicator = dragIndicator;
        node_->extras().presentations.push_back(std::move(p));
        return *this;
    }

    NodePtr node_;
};

} // namespace zuno::ui
