/*
 * Builds the description of a screen: modifier calls write onto the node their View holds and
 * return a View on the same node, so calls chain. The methods can be const because they change the
 * node and not the handle, and copies of a View share what is added later. Looks and layout mostly
 * go to the node's ordered modifier list as named arguments and colors, while gestures, lifecycle
 * hooks and presentations go to its extras. Callbacks are stored here, not called.
 */
#include "platform/ui/View.hpp"
#include "platform/ui/Views.hpp"
#include "platform/ui/ScrollProxy.hpp"

#include <cstdio>

#include "platform/ui/NumberText.hpp"

namespace zuno::ui {

namespace {
const char* edgesName(Edges e) {
    switch (e) {
    case Edges::all: return "all";
    case Edges::horizontal: return "horizontal";
    case Edges::vertical: return "vertical";
    case Edges::top: return "top";
    case Edges::bottom: return "bottom";
    case Edges::leading: return "leading";
    case Edges::trailing: return "trailing";
    }
    return "all";
}
} // namespace

// The radius appears only for roundedRectangle and corners. The corner flags are joined without
// separators in the order tl, tr, br, bl: with tl and br set, the text ends in ",tlbr)".
std::string ShapeSpec::describe() const {
    switch (type) {
    case Type::rectangle: return "rectangle";
    case Type::roundedRectangle: return "roundedRectangle(" + numberText(radius) + (continuous ? ",continuous" : "") + ")";
    case Type::circle: return "circle";
    case Type::capsule: return "capsule";
    case Type::corners:
        return "corners(" + numberText(radius) + "," + (tl ? "tl" : "") + (tr ? "tr" : "") + (br ? "br" : "") + (bl ? "bl" : "") + ")";
    }
    return "rectangle";
}

// Writes the shape as text and also as separate fields, so a reader need not parse the text. All
// fields are written whatever the type, so a circle carries corner flags too. The type is stored
// as a number, which ties readers to the order of the enumerators.
void ShapeSpec::recordInto(ModArgs& args) const {
    args.emplace_back("shape", describe());
    args.emplace_back("radius", NumberText(radius));
    args.emplace_back("type", NumberText::integer(static_cast<int>(type)));
    args.emplace_back("tl", tl ? "1" : "0");
    args.emplace_back("tr", tr ? "1" : "0");
    args.emplace_back("br", br ? "1" : "0");
    args.emplace_back("bl", bl ? "1" : "0");
}

// A new View starts as an empty node. Views still of that kind are dropped from swipe actions,
// context menus and alert buttons.
View::View() : node_(makeNode(Kind::empty)) {}

// Appends and never replaces: a second modifier of the same kind becomes a second entry, in the
// order of the calls. The view is tested before m is moved from, because its pointer may be gone
// afterwards.
View View::mod(Mod m) const {
    auto& mods = node_->mods;
    if (mods.empty()) mods.reserve(2);  // one allocation for the common pair (stack and padding, ...)
    if (m.view) node_->modViews = true;
    mods.push_back(std::move(m));
    return *this;
}

// Builds the modifier in place and returns it to callers that add colors or optional arguments.
// The reference points into the node's vector, so use it before anything else is recorded on this
// node: a third entry can outgrow the two reserved and move them all.
Mod& View::record(ModKind k, std::initializer_list<ModArg> args, NodePtr view) const {
    auto& mods = node_->mods;
    if (mods.empty()) mods.reserve(2);
    Mod& m = mods.emplace_back(k);
    m.args.append(args);
    if (view) {
        // modViews says that some modifier carries a view. mod keeps the same rule, and any new
        // path that stores a view in a modifier must do so too.
        node_->modViews = true;
        m.view = std::move(view);
    }
    return m;
}

View View::withColor(ModKind k, const Color& c) const {
    record(k).colors.push_back(c);
    return *this;
}

View View::id(const std::string& identity) const {
    node_->setAnchoredId(identity);
    return *this;
}
View View::accessibilityIdentifier(std::string_view v) const {
    node_->accessibilityId = v;
    return *this;
}
View View::accessibilityLabel(std::string v) const {
    node_->details().accessibilityLabel = std::move(v);
    return *this;
}
View View::accessibilityHidden(bool h) const {
    node_->accessibilityHidden = h;
    return *this;
}
View View::accessibilityElement(const std::string& children) const {
    node_->details().accessibilityChildren = children;
    return *this;
}
// Once disabled, a node stays so: disabled(true).disabled(false) leaves it disabled. hidden and
// allowsHitTesting below take the last value instead.
View View::disabled(bool d) const {
    node_->disabled = node_->disabled || d;
    return *this;
}
View View::hidden(bool h) const {
    node_->hidden = h;
    return *this;
}
View View::allowsHitTesting(bool h) const {
    node_->hitTesting = h;
    return *this;
}

View View::padding(double v) const { return padding(Edges::all, v); }
View View::padding(Edges edges, double v) const { return add(ModKind::padding, {{"edges", edgesName(edges)}, {"length", NumberText(v)}}); }
// The word "insets" in place of an edge name marks the form with four lengths; the form above has
// a single length for the named edges.
View View::padding(EdgeInsets e) const {
    return add(ModKind::padding, {{"edges", "insets"},
                                  {"top", NumberText(e.top)},
                                  {"leading", NumberText(e.leading)},
                                  {"bottom", NumberText(e.bottom)},
                                  {"trailing", NumberText(e.trailing)}});
}
// Only the fields that are set become arguments, so a missing one means no value was given, which
// differs from zero. A width of 40 alone records width and alignment, since the alignment is
// written in any case.
View View::frame(FrameSpec f) const {
    Mod& m = record(ModKind::frame);
    if (f.width) m.args.emplace_back("width", NumberText(*f.width));
    if (f.height) m.args.emplace_back("height", NumberText(*f.height));
    if (f.minWidth) m.args.emplace_back("minWidth", NumberText(*f.minWidth));
    if (f.maxWidth) m.args.emplace_back("maxWidth", NumberText(*f.maxWidth));
    if (f.minHeight) m.args.emplace_back("minHeight", NumberText(*f.minHeight));
    if (f.maxHeight) m.args.emplace_back("maxHeight", NumberText(*f.maxHeight));
    m.args.emplace_back("alignment", alignmentName(f.alignment));
    return *this;
}
View View::frame(double width, double height, Alignment a) const {
    FrameSpec f;
    f.width = width;
    f.height = height;
    f.alignment = a;
    return frame(f);
}
View View::fixedSize(bool h, bool v) const { return add(ModKind::fixedSize, {{"horizontal", h ? "1" : "0"}, {"vertical", v ? "1" : "0"}}); }
View View::background(const Color& c) const { return withColor(ModKind::background, c); }
View View::background(const View& v, Alignment a) const {
    record(ModKind::background, {{"alignment", alignmentName(a)}}, v.node());
    return *this;
}
View View::background(const ShapeSpec& shape, const Color& fill) const {
    // The shape's node is made before the modifier: the reference is this node's last.
    NodePtr filled = Shape(shape).fill(fill).node();
    // The fill is recorded twice: on the shape's node, and as this modifier's color next to the
    // shape's description.
    record(ModKind::background, {{"shape", shape.describe()}}, std::move(filled)).colors.push_back(fill);
    return *this;
}
View View::overlay(const View& v, Alignment a) const {
    record(ModKind::overlay, {{"alignment", alignmentName(a)}}, v.node());
    return *this;
}
View View::foregroundColor(const Color& c) const { return withColor(ModKind::foregroundColor, c); }
View View::tint(const Color& c) const { return withColor(ModKind::tint, c); }
// Unset parts are left out: empty texts, and a size of zero or less. A Font with only size 17
// records size and nothing else.
View View::font(const Font& f) const {
    Mod& m = record(ModKind::font);
    if (!f.style.empty()) m.args.emplace_back("style", f.style);
    if (f.size > 0) m.args.emplace_back("size", NumberText(f.size));
    if (!f.weight.empty()) m.args.emplace_back("weight", f.weight);
    if (!f.design.empty()) m.args.emplace_back("design", f.design);
    return *this;
}
// bold(false) records nothing, so it does not cancel a bold recorded earlier on the same node.
View View::bold(bool b) const { return b ? add(ModKind::bold) : *this; }
View View::italic() const { return add(ModKind::italic); }
View View::monospacedDigit() const { return add(ModKind::monospacedDigit); }
View View::lineLimit(int n) const { return add(ModKind::lineLimit, {{"max", NumberText::integer(n)}}); }
View View::lineLimit(int lo, int hi) const {
    return add(ModKind::lineLimit, {{"min", NumberText::integer(lo)}, {"max", NumberText::integer(hi)}});
}
View View::lineSpacing(double v) const { return add(ModKind::lineSpacing, {{"value", NumberText(v)}}); }
View View::minimumScaleFactor(double v) const { return add(ModKind::minimumScaleFactor, {{"value", NumberText(v)}}); }
View View::truncationMode(const std::string& m) const { return add(ModKind::truncationMode, {{"mode", m}}); }
View View::multilineTextAlignment(Alignment a) const { return add(ModKind::multilineTextAlignment, {{"alignment", alignmentName(a)}}); }
View View::textSelection(bool e) const { return add(ModKind::textSelection, {{"enabled", e ? "1" : "0"}}); }
View View::offset(double x, double y) const { return add(ModKind::offset, {{"x", NumberText(x)}, {"y", NumberText(y)}}); }
View View::scaleEffect(double s) const { return add(ModKind::scaleEffect, {{"value", NumberText(s)}}); }
View View::rotationEffect(double d) const { return add(ModKind::rotationEffect, {{"degrees", NumberText(d)}}); }
View View::opacity(double o) const { return add(ModKind::opacity, {{"value", NumberText(o)}}); }
View View::blur(double r) const { return add(ModKind::blur, {{"radius", NumberText(r)}}); }
View View::shadow(const Color& c, double r, double x, double y) const {
    record(ModKind::shadow, {{"radius", NumberText(r)}, {"x", NumberText(x)}, {"y", NumberText(y)}}).colors.push_back(c);
    return *this;
}
View View::clipShape(const ShapeSpec& s) const {
    s.recordInto(record(ModKind::clipShape).args);
    return *this;
}
View View::clipped() const { return add(ModKind::clipped); }
View View::cornerRadius(double r) const { return add(ModKind::cornerRadius, {{"radius", NumberText(r)}}); }
View View::contentShape(const ShapeSpec& s) const { return add(ModKind::contentShape, {{"shape", s.describe()}}); }
View View::zIndex(double z) const { return add(ModKind::zIndex, {{"value", NumberText(z)}}); }
View View::ignoresSafeArea() const { return add(ModKind::ignoresSafeArea); }
View View::aspectRatio(std::optional<double> ratio, const std::string& m) const {
    Mod& x = record(ModKind::aspectRatio, {{"mode", m}});
    if (ratio) x.args.emplace_back("ratio", NumberText(*ratio));
    return *this;
}
View View::resizable() const { return add(ModKind::resizable); }
View View::fill(const Color& c) const { return withColor(ModKind::fill, c); }
View View::fill(const View& gradient) const {
    record(ModKind::fill, {}, gradient.node());
    return *this;
}
// The dash lengths are joined by commas, so {4, 2} becomes one argument with both numbers; an
// empty list leaves the argument out.
View View::stroke(const Color& c, double w, std::vector<double> dash) const {
    std::string d;
    for (auto v : dash) {
        if (!d.empty()) d += ',';
        // The view may point into the temporary NumberText, which lives until the end of this
        // statement, so the text has to be appended here and the view not kept.
        d += NumberText(v).view();
    }
    Mod& m = record(ModKind::stroke, {{"lineWidth", NumberText(w)}});
    m.colors.push_back(c);
    if (!d.empty()) m.args.emplace_back("dash", d);
    return *this;
}
View View::buttonStyle(const std::string& s) const { return add(ModKind::buttonStyle, {{"style", s}}); }
View View::listStyle(const std::string& s) const { return add(ModKind::listStyle, {{"style", s}}); }
View View::listRowInsets(EdgeInsets e) const {
    return add(ModKind::listRowInsets, {{"top", NumberText(e.top)},
                                        {"leading", NumberText(e.leading)},
                                        {"bottom", NumberText(e.bottom)},
                                        {"trailing", NumberText(e.trailing)}});
}
View View::listRowBackground(const Color& c) const { return withColor(ModKind::listRowBackground, c); }
View View::listRowSeparatorHidden() const { return add(ModKind::listRowSeparatorHidden); }
View View::scrollContentBackgroundHidden() const { return add(ModKind::scrollContentBackgroundHidden); }
View View::textFieldStyle(const std::string& s) const { return add(ModKind::textFieldStyle, {{"style", s}}); }
View View::submitLabel(const std::string& l) const { return add(ModKind::submitLabel, {{"label", l}}); }
View View::autocapitalizationNever() const { return add(ModKind::autocapitalization, {{"value", "never"}}); }
View View::autocorrectionDisabled() const { return add(ModKind::autocorrectionDisabled); }
View View::keyboardType(const std::string& t) const { return add(ModKind::keyboardType, {{"type", t}}); }
View View::pickerStyle(const std::string& s) const { return add(ModKind::pickerStyle, {{"style", s}}); }
View View::progressViewStyle(const std::string& s) const { return add(ModKind::progressViewStyle, {{"style", s}}); }
View View::colorScheme(ColorScheme s) const {
    node_->extras().colorScheme = s;
    return *this;
}
View View::rowHeight(double h) const {
    node_->rowHeight = h;
    return *this;
}

View View::scrollProxy(const ScrollProxy& proxy) const {
    node_->extras().scrollProxy = proxy.state();
    return *this;
}

View View::animation(const Animation& a) const { return add(ModKind::animation, {{"curve", a.describe()}, {"css", a.cssTiming()}}); }
// kind holds the whole description, and the parts that apply follow as arguments of their own.
// Opacity with a move from the bottom gives kind, opacity=1 and move=bottom; scale is then absent,
// not 0.
View View::transition(const Transition& t) const {
    Mod& m = record(ModKind::transition, {{"kind", t.describe()}});
    if (t.opacity) m.args.emplace_back("opacity", "1");
    if (t.moveFrom) {
        const char* e = *t.moveFrom == Transition::Edge::top ? "top" : *t.moveFrom == Transition::Edge::bottom ? "bottom"
                         : *t.moveFrom == Transition::Edge::leading ? "leading" : "trailing";
        m.args.emplace_back("move", e);
    }
    if (t.scale) m.args.emplace_back("scale", "1");
    return *this;
}

View View::navigationTitle(const std::string& t) const { return add(ModKind::navigationTitle, {{"title", t}}); }
// This and the next two record only on true, so a false adds no entry and does not take back an
// earlier true.
View View::navigationBarHidden(bool h) const { return h ? add(ModKind::navigationBarHidden) : *this; }
View View::navigationBarBackButtonHidden(bool h) const { return h ? add(ModKind::navigationBarBackButtonHidden) : *this; }
View View::tabBarHidden(bool h) const { return h ? add(ModKind::tabBarHidden) : *this; }
View View::toolbarItem(const std::string& placement, const View& item) const {
    record(ModKind::toolbarItem, {{"placement", placement}}, item.node());
    return *this;
}
View View::tabItem(const std::string& title, const std::string& symbol) const {
    return add(ModKind::tabItem, {{"title", title}, {"symbol", symbol}});
}
// Zero and negative counts add no badge, nor does an empty text in the overload below. A count of
// 3 is recorded under the same "value" argument as a text.
View View::badge(int count) const { return count > 0 ? add(ModKind::badge, {{"value", NumberText::integer(count)}}) : *this; }
View View::badge(const std::string& text) const { return text.empty() ? *this : add(ModKind::badge, {{"value", text}}); }

View View::onSubmit(std::function<void()> f) const {
    node_->extras().onSubmit = std::move(f);
    return *this;
}
// Tap handlers add up, so one node can carry a single and a double tap, told apart by count. The
// flag after the handler is true only in simultaneousTapGesture.
View View::onTapGesture(std::function<void()> f, int count) const {
    node_->extras().taps.push_back(TapGesture{count, std::move(f), false});
    return *this;
}
// The plain action stays empty and the handler goes into a field of its own, so code that fires a
// tap has to look at both. The location is optional, and f must cope with none.
View View::onTapGestureAt(std::function<void(std::optional<TapLocation>)> f, int count) const {
    node_->extras().taps.push_back(TapGesture{count, {}, false, std::move(f)});
    return *this;
}
View View::simultaneousTapGesture(std::function<void()> f, int count) const {
    node_->extras().taps.push_back(TapGesture{count, std::move(f), true});
    return *this;
}
View View::onLongPressGesture(std::function<void()> f, double minimumDuration, double maximumDistance) const {
    node_->extras().longPresses.push_back(LongPressGesture{minimumDuration, maximumDistance, std::move(f), false});
    return *this;
}
View View::onLongPressGesture(std::function<void()> f, double minimumDuration, double maximumDistance,
                              std::function<void()> ended) const {
    node_->extras().longPresses.push_back(
        LongPressGesture{minimumDuration, maximumDistance, std::move(f), false, std::move(ended)});
    return *this;
}
// The flag is set here whatever the caller put in g: the choice between gesture and
// simultaneousGesture decides.
View View::gesture(DragGesture g) const {
    g.simultaneous = false;
    node_->extras().drags.push_back(std::move(g));
    return *this;
}
View View::simultaneousGesture(DragGesture g) const {
    g.simultaneous = true;
    node_->extras().drags.push_back(std::move(g));
    return *this;
}
View View::gesture(MagnifyGesture g) const {
    node_->extras().magnifies.push_back(std::move(g));
    return *this;
}
// A node has one payload and one begin callback, so a second call replaces both. dropDestination
// treats its two callbacks the same way, unlike the gestures, which add up.
View View::draggable(const std::string& text, std::function<void()> began) const {
    node_->extras().dragPayload = text;
    node_->extras().onDragBegan = std::move(began);
    return *this;
}
View View::dropDestination(std::function<bool(const std::vector<std::string>&)> f, std::function<void()> entered) const {
    node_->extras().onDrop = std::move(f);
    node_->extras().onDropEntered = std::move(entered);
    return *this;
}
View View::swipeActions(Edge edge, bool allowsFullSwipe, std::initializer_list<View> buttons) const {
    return swipeActions(edge, allowsFullSwipe, std::vector<View>(buttons));
}
// Each edge holds one set, so a second call for the same edge replaces the first. Empty views are
// dropped and the others keep their order. If none remain, the set is still stored.
View View::swipeActions(Edge edge, bool allowsFullSwipe, const std::vector<View>& buttons) const {
    SwipeActions s;
    s.allowsFullSwipe = allowsFullSwipe;
    for (auto& b : buttons)
        if (b->kind != Kind::empty) s.buttons.push_back(b.node());
    (edge == Edge::leading ? node_->extras().leadingSwipe : node_->extras().trailingSwipe) = std::move(s);
    return *this;
}
// Unlike swipe actions, items from repeated calls add up in one menu.
View View::contextMenu(const std::vector<View>& items) const {
    for (auto& i : items)
        if (i->kind != Kind::empty) node_->extras().contextMenu.push_back(i.node());
    return *this;
}
View View::refreshable(std::function<Task<void>()> action) const {
    node_->extras().refresh = std::move(action);
    return *this;
}

View View::onAppear(std::function<void()> f) const {
    node_->extras().onAppear.push_back(std::move(f));
    return *this;
}
View View::onDisappear(std::function<void()> f) const {
    node_->extras().onDisappear.push_back(std::move(f));
    return *this;
}
// nullopt marks a task without an id, which stays distinct from one given an empty id through the
// overload below.
View View::task(std::function<Task<void>()> f) const {
    node_->extras().tasks.push_back(LifecycleTask{std::nullopt, std::move(f)});
    return *this;
}
View View::task(const std::string& id, std::function<Task<void>()> f) const {
    node_->extras().tasks.push_back(LifecycleTask{id, std::move(f)});
    return *this;
}
View View::onTimer(std::chrono::steady_clock::duration every, std::function<void()> f) const {
    node_->extras().timers.push_back(TimerHook{every, std::move(f)});
    return *this;
}

// The callbacks capture the binding and the content by value because they run after this call has
// returned. Dismissing only writes false to the binding. The content function runs anew each time
// p.content is called, so the view is built then and not here.
View View::sheet(const Binding<bool>& isPresented, std::function<View()> content, std::vector<std::string> detents,
                 bool dragIndicator) const {
    Presentation p;
    p.style = Presentation::Style::sheet;
    p.isPresented = [isPresented] { return isPresented.get(); };
    p.dismiss = [isPresented] { isPresented.set(false); };
    p.content = [content] { return content().node(); };
    p.detents = std::move(detents);
    p.dragIndicator = dragIndicator;
    node_->extras().presentations.push_back(std::move(p));
    return *this;
}
// sheet appends the presentation to this same node, so back() is the entry just made and only its
// style changes. Nothing may be added to the list between the two steps. popover relies on the
// same order.
View View::fullScreenCover(const Binding<bool>& isPresented, std::function<View()> content) const {
    sheet(isPresented, std::move(content));
    node_->extras().presentations.back().style = Presentation::Style::fullScreenCover;
    return *this;
}
View View::popover(const Binding<bool>& isPresented, std::function<View()> content) const {
    sheet(isPresented, std::move(content));
    node_->extras().presentations.back().style = Presentation::Style::popover;
    return *this;
}
// Works on the binding as sheet does, but sets title, message and buttons and leaves the content
// unset. Empty views are dropped first, so a list of nothing but empty views also gets the default
// button.
View View::alert(const std::string& title, const Binding<bool>& isPresented, std::vector<View> buttons,
                 const std::string& message) const {
    Presentation p;
    p.style = Presentation::Style::alert;
    p.isPresented = [isPresented] { return isPresented.get(); };
    p.dismiss = [isPresented] { isPresented.set(false); };
    p.title = title;
    p.message = message;
    for (auto& b : buttons)
        if (b->kind != Kind::empty) p.buttons.push_back(b.node());
    // An alert without buttons still offers the platform's OK.
    if (p.buttons.empty()) p.buttons.push_back(Button("OK", [] {}, ButtonRole::cancel).node());
    node_->extras().presentations.push_back(std::move(p));
    return *this;
}
// Goes through alert, so the filtering and the default OK apply here too; then the entry just
// appended gets its own style.
View View::confirmationDialog(const std::string& title, const Binding<bool>& isPresented, std::vector<View> buttons,
                              const std::string& message) const {
    alert(title, isPresented, std::move(buttons), message);
    node_->extras().presentations.back().style = Presentation::Style::confirmationDialog;
    return *this;
}
// The parameters are captured by value, since the piece's view is built only when the sheet's
// content is asked for, and its callbacks run later still.
View View::platformPiece(const std::string& name, const Binding<bool>& isPresented,
                         std::vector<std::pair<std::string, std::string>> options,
                         std::function<void(const std::vector<std::string>&)> complete, std::function<void()> cancel) const {
    return sheet(isPresented, [name, isPresented, options, complete, cancel] {
        return PlatformPieceView(
            name, options,
            [isPresented, complete](const std::vector<std::string>& items) {
                // The binding goes false before the callback, so if complete sets it to true again
                // to present something anew, that is not overwritten. An empty complete is
                // skipped, because calling an empty std::function throws.
                isPresented.set(false);
                if (complete) complete(items);
            },
            [isPresented, cancel] {
                isPresented.set(false);
                if (cancel) cancel();
            });
    });
}

// Both values are recorded, as 1 or 0, unlike the navigation and tab bar flags, which record only
// true.
View View::interactiveDismissDisabled(bool d) const {
    return add(ModKind::interactiveDismissDisabled, {{"value", d ? "1" : "0"}});
}

} // namespace zuno::ui
