#pragma once
#include <any>
#include <charconv>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/ui/View.hpp"

namespace zuno::ui {

using Children = std::vector<View>;

// The children a container is built from, read in place: a braced list of views or a vector
// of them. Only a parameter: the views it points at live until the builder call returns.
class ViewList {
public:
    ViewList() noexcept = default;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"  // a parameter: the list outlives the call
    ViewList(std::initializer_list<View> views) noexcept : data_(views.begin()), size_(views.size()) {}
#pragma GCC diagnostic pop
    ViewList(const Children& views) noexcept : data_(views.data()), size_(views.size()) {}
    const View* begin() const noexcept { return data_; }
    const View* end() const noexcept { return data_ + size_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const View& operator[](std::size_t i) const noexcept { return data_[i]; }

private:
    const View* data_ = nullptr;
    std::size_t size_ = 0;
};

struct StackOptions {
    std::optional<double> spacing{};
    Alignment alignment = Alignment::center;
};

View EmptyView();
View Group(ViewList children);
View VStack(ViewList children);
View VStack(StackOptions o, ViewList children);
View HStack(ViewList children);
View HStack(StackOptions o, ViewList children);
View ZStack(ViewList children);
View ZStack(StackOptions o, ViewList children);
View Spacer(std::optional<double> minLength = std::nullopt);
View Divider();
// A view that `build` makes only when the host first shows it: a long list's rows outside the
// viewport then hold nothing but this. `build` runs outside the body, so it captures by value.
View DrawnWhenShown(std::function<View()> build);
// Shows `v` when `condition` holds, else an empty placeholder that keeps the position.
inline View If(bool condition, const View& v) { return condition ? v : EmptyView(); }

struct ScrollOptions {
    bool horizontal = false;
    bool showsIndicators = true;
};
View ScrollView(ViewList children);
View ScrollView(ScrollOptions o, ViewList children);
View LazyVStack(ViewList children);
View LazyVStack(StackOptions o, ViewList children);
struct GridColumn {
    enum class Type { flexible, fixed, adaptive } type = Type::flexible;
    double size = 0, minimum = 0, maximum = infinity;
    static GridColumn flexible(double min = 10, double max = infinity) { return {Type::flexible, 0, min, max}; }
    static GridColumn fixed(double s) { return {Type::fixed, s, s, s}; }
    static GridColumn adaptive(double min, double max = infinity) { return {Type::adaptive, 0, min, max}; }
};
View LazyVGrid(std::vector<GridColumn> columns, double spacing, ViewList children);
View List(ViewList children);
View Section(ViewList children, std::optional<View> header = std::nullopt, std::optional<View> footer = std::nullopt);
View GeometryReader(double width, double height, std::function<View(double width, double height)> content);

// A keyed list of children: every child's identity is its key.
template <class C, class KeyF, class RowF>
View ForEach(const C& items, KeyF key, RowF row) {
    auto n = makeNode(Kind::group);
    if constexpr (requires { std::size(items); }) n->children.reserve(std::size(items));
    for (const auto& item : items) {
        View v = row(item);
        if constexpr (std::is_convertible_v<decltype(key(item)), std::string>) {
            v->rekey(std::string_view(key(item)));
        } else if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(key(item))>> &&
                             !std::is_same_v<std::remove_cvref_t<decltype(key(item))>, bool>) {
            char digits[24];
            const auto written = std::to_chars(digits, digits + sizeof digits, key(item));
            v->rekey(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
        } else {
            v->rekey(std::to_string(key(item)));
        }
        n->children.push_back(v.node());
    }
    return View(n);
}

// Text
View Text(std::string_view s);
View RichText(std::vector<TextRun> runs);
// A search snippet: "<b>" and "</b>" mark the highlighted parts; everything is plain text.
View SnippetText(const std::string& snippet);

// Controls
View Button(std::string_view title, std::function<void()> action, ButtonRole role = ButtonRole::none);
View Button(std::string_view title, std::string_view symbol, std::function<void()> action,
            ButtonRole role = ButtonRole::none);
View Button(const View& label, std::function<void()> action, ButtonRole role = ButtonRole::none);
View TextField(const std::string& placeholder, const Binding<std::string>& text, bool vertical = false);
View SecureField(const std::string& placeholder, const Binding<std::string>& text);
View TextEditor(const Binding<std::string>& text, const std::string& placeholder = {});
View Toggle(const std::string& title, const Binding<bool>& isOn);
template <class T>
View Picker(const std::string& title, const Binding<T>& selection, std::vector<std::pair<T, std::string>> options) {
    auto n = makeNode(Kind::picker);
    n->text = title;
    T current = selection.get();
    for (auto& [value, label] : options) {
        PickerOption o;
        o.label = label;
        o.selected = value == current;
        o.select = [selection, value] { selection.set(value); };
        n->details().options.push_back(std::move(o));
    }
    return View(n);
}
View Menu(const View& label, std::vector<View> items);
View Menu(const std::string& title, std::vector<View> items);
View Label(std::string_view title, std::string_view symbol);
View ProgressView(std::optional<double> fraction = std::nullopt, const std::string& title = {});
View Link(const std::string& title, const std::string& url);

// Images and paint
View SystemImage(std::string_view symbol);
View ImageFromBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
View ImageFromFile(const std::string& path);
// Phases: 0 empty (loading), 1 success (detail = url), 2 failure (detail = reason).
View AsyncImage(const std::string& url, std::function<View(int phase, const std::string& detail)> content);
// The loader's outcome for an address (the headless host loads nothing by itself).
void setAsyncImagePhase(const std::string& url, int phase, const std::string& detail = {});
void clearAsyncImagePhases();
View QRImage(const std::string& payload);
View Shape(const ShapeSpec& s);
inline View Circle() { return Shape(ShapeSpec::circle()); }
inline View Capsule(bool continuous = false) { return Shape(ShapeSpec::capsule(continuous)); }
inline View Rectangle() { return Shape(ShapeSpec::rectangle()); }
inline View RoundedRectangle(double r, bool continuous = false) { return Shape(ShapeSpec::rounded(r, continuous)); }
View LinearGradient(std::vector<Color> colors, Alignment start, Alignment end);
View ColorView(const Color& c);

// Navigation and tabs
template <class T, class Dest>
View NavigationStack(const Binding<std::vector<T>>& path, const View& root, Dest destination) {
    auto n = makeNode(Kind::navigationStack);
    n->children.push_back(root.node());
    auto values = path.get();
    for (std::size_t i = 0; i < values.size(); ++i) {
        View d = destination(values[i]);
        if constexpr (std::is_convertible_v<T, std::string>) {
            d->rekey("nav" + std::to_string(i) + "-" + std::string(values[i]));
        } else if constexpr (std::is_arithmetic_v<T>) {
            d->rekey("nav" + std::to_string(i) + "-" + std::to_string(values[i]));
        } else {
            d->rekey("nav" + std::to_string(i));
        }
        n->children.push_back(d.node());
    }
    NavStackHooks h;
    h.depth = [path] { return path.get().size(); };
    h.popTo = [path](std::size_t keep) {
        auto v = path.get();
        if (keep < v.size()) {
            v.resize(keep);
            path.set(std::move(v));
        }
    };
    h.push = [path](const std::any& value) {
        auto* p = std::any_cast<T>(&value);
        if (!p) return false;
        auto v = path.get();
        v.push_back(*p);
        path.set(std::move(v));
        return true;
    };
    n->extras().navStack = std::move(h);
    return View(n);
}
// A stack without a bound path: just the root.
View NavigationStack(const View& root);
template <class T>
View NavigationLink(T value, const View& label) {
    auto n = makeNode(Kind::navigationLink);
    n->extras().linkValue = std::any(std::move(value));
    n->children.push_back(label.node());
    return View(n);
}

struct Tab {
    std::string title{};
    std::string symbol{};
    View content{};
    std::optional<std::string> badge{};
};
template <class T>
View TabView(const Binding<T>& selection, std::vector<std::pair<T, Tab>> tabs) {
    auto n = makeNode(Kind::tabView);
    std::vector<T> tags;
    for (auto& [tag, tab] : tabs) {
        View c = tab.content.tabItem(tab.title, tab.symbol);
        if (tab.badge) c.badge(*tab.badge);
        if constexpr (std::is_convertible_v<T, std::string>) {
            c->rekey("tab-" + std::string(tag));
        } else {
            c->rekey("tab-" + std::to_string(tags.size()));
        }
        tags.push_back(tag);
        n->children.push_back(c.node());
    }
    TabHooks h;
    h.selectedIndex = [selection, tags] {
        auto cur = selection.get();
        for (std::size_t i = 0; i < tags.size(); ++i)
            if (tags[i] == cur) return i;
        return std::size_t(0);
    };
    h.select = [selection, tags](std::size_t i) {
        if (i < tags.size()) selection.set(tags[i]);
    };
    n->extras().tabs = std::move(h);
    return View(n);
}

// Wrapped platform pieces (photo picker, file importer, camera, share sheet, video player, web
// view, map). Presented while `isPresented` holds; `complete` receives the picked items
// (identifiers, paths or URLs), `cancel` the dismissal. Tests complete them through the host.
View PlatformPieceView(const std::string& name, std::vector<std::pair<std::string, std::string>> options,
                       std::function<void(const std::vector<std::string>&)> complete, std::function<void()> cancel);

} // namespace zuno::ui
