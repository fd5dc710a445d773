/*
 * Builds the node tree that describes a screen. Each builder makes a node of one kind, fills its
 * fields or records modifiers on it, and returns it wrapped in a View, so that further modifiers
 * can be chained on. Child views are joined by their node pointers, which means children are built
 * before their parent. Bindings and callbacks are stored on the node as closures and run later.
 * The one piece of state shared between builds is a table of image loading phases by URL, which
 * AsyncImage reads while building.
 */
#include "platform/ui/Views.hpp"

#include <cstdio>

#include "platform/ui/NumberText.hpp"
#include <map>

#include "platform/ui/HtmlEscape.hpp"
#include "platform/ui/PieceBacking.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno::ui {

// The switch has no default, so a compiler that checks enum coverage can point out a kind without
// a case. A value that matches no case drops out of the switch and gets "Node".
const char* kindName(Kind k) {
    switch (k) {
    case Kind::empty: return "Empty";
    case Kind::group: return "Group";
    case Kind::vstack: return "VStack";
    case Kind::hstack: return "HStack";
    case Kind::zstack: return "ZStack";
    case Kind::spacer: return "Spacer";
    case Kind::divider: return "Divider";
    case Kind::scrollView: return "ScrollView";
    case Kind::lazyVStack: return "LazyVStack";
    case Kind::lazyVGrid: return "LazyVGrid";
    case Kind::list: return "List";
    case Kind::section: return "Section";
    case Kind::text: return "Text";
    case Kind::button: return "Button";
    case Kind::textField: return "TextField";
    case Kind::secureField: return "SecureField";
    case Kind::textEditor: return "TextEditor";
    case Kind::toggle: return "Toggle";
    case Kind::picker: return "Picker";
    case Kind::menu: return "Menu";
    case Kind::label: return "Label";
    case Kind::progress: return "ProgressView";
    case Kind::link: return "Link";
    case Kind::image: return "Image";
    case Kind::asyncImage: return "AsyncImage";
    case Kind::shape: return "Shape";
    case Kind::gradient: return "LinearGradient";
    case Kind::color: return "Color";
    case Kind::navigationStack: return "NavigationStack";
    case Kind::navigationLink: return "NavigationLink";
    case Kind::tabView: return "TabView";
    case Kind::component: return "Component";
    case Kind::geometryReader: return "GeometryReader";
    case Kind::platformPiece: return "PlatformPiece";
    }
    return "Node";
}

// These strings become modifier arguments for stacks and gradients, so changing one changes what
// is recorded on the node. A value that matches no case reads as "center".
const char* alignmentName(Alignment a) {
    switch (a) {
    case Alignment::center: return "center";
    case Alignment::leading: return "leading";
    case Alignment::trailing: return "trailing";
    case Alignment::top: return "top";
    case Alignment::bottom: return "bottom";
    case Alignment::topLeading: return "topLeading";
    case Alignment::topTrailing: return "topTrailing";
    case Alignment::bottomLeading: return "bottomLeading";
    case Alignment::bottomTrailing: return "bottomTrailing";
    case Alignment::firstTextBaseline: return "firstTextBaseline";
    }
    return "center";
}

namespace {
// Appends the children in the order given and shares their nodes, so a modifier recorded later
// through a child's own View also shows up in this tree. Empty views are kept as children here,
// whereas Menu drops them from its items.
View container(Kind k, ViewList children) {
    auto n = makeNode(k);
    n->children.reserve(children.size());
    for (auto& c : children) n->children.push_back(c.node());
    return View(std::move(n));
}
View stack(Kind k, StackOptions o, ViewList children) {
    View v = container(k, children);
    // The alignment is recorded even when it was left at its default, but spacing is added only
    // when set. A stack with spacing 0 therefore differs from one that names no spacing. The
    // reference stays valid only until the node's next modifier, so the spacing has to be appended
    // before anything else is recorded.
    Mod& m = v.record(ModKind::stack, {{"alignment", alignmentName(o.alignment)}});
    if (o.spacing) m.args.emplace_back("spacing", NumberText(*o.spacing));
    return v;
}
} // namespace

View EmptyView() { return View(); }
// Stores the builder without calling it, so the group starts with no children and the cost of the
// content is put off. The flag on the node marks it as one whose content is still to come from
// that builder.
View DrawnWhenShown(std::function<View()> build) {
    View v(makeNode(Kind::group));
    v->details().drawWhenShown = std::move(build);
    v->builtWhenShown = true;
    return v;
}
View Group(ViewList children) { return container(Kind::group, children); }
View VStack(ViewList children) { return stack(Kind::vstack, {}, children); }
View VStack(StackOptions o, ViewList children) { return stack(Kind::vstack, o, children); }
View HStack(ViewList children) { return stack(Kind::hstack, {}, children); }
View HStack(StackOptions o, ViewList children) { return stack(Kind::hstack, o, children); }
View ZStack(ViewList children) { return stack(Kind::zstack, {}, children); }
View ZStack(StackOptions o, ViewList children) { return stack(Kind::zstack, o, children); }
View Spacer(std::optional<double> minLength) {
    View v(makeNode(Kind::spacer));
    // A minimum of 0 is still recorded; only a missing value leaves the modifier out.
    if (minLength) v.record(ModKind::minLength, {{"value", NumberText(*minLength)}});
    return v;
}
View Divider() { return View(makeNode(Kind::divider)); }

View ScrollView(ViewList children) { return ScrollView(ScrollOptions{}, children); }
View ScrollView(ScrollOptions o, ViewList children) {
    // Several children scroll as one vertical stack, as the platform does.
    View v = children.size() == 1 ? container(Kind::scrollView, children) : container(Kind::scrollView, {VStack(children)});
    // By this point the scroll view has exactly one child: a single view is used as it is, while
    // none or several are wrapped in a VStack.
    v->horizontal = o.horizontal;
    v->showsIndicators = o.showsIndicators;
    return v;
}
View LazyVStack(ViewList children) { return stack(Kind::lazyVStack, {}, children); }
View LazyVStack(StackOptions o, ViewList children) { return stack(Kind::lazyVStack, o, children); }
View LazyVGrid(std::vector<GridColumn> columns, double spacing, ViewList children) {
    View v = container(Kind::lazyVGrid, children);
    // Adaptive and flexible columns both stretch from their minimum.
    std::string columnTemplate;
    // Joins one track per column with single spaces. With sizes written as 80 and 100, a fixed
    // column of 80 followed by an adaptive one with minimum 100 gives "80px minmax(100px,1fr)". An
    // empty column list gives an empty template and a count of 0.
    for (auto& c : columns) {
        if (!columnTemplate.empty()) columnTemplate += " ";
        columnTemplate += c.type == GridColumn::Type::fixed ? numberText(c.size) + "px" : "minmax(" + numberText(c.minimum) + "px,1fr)";
    }
    v.record(ModKind::grid, {{"columns", NumberText::integer(static_cast<long long>(columns.size()))},
                             {"template", columnTemplate},
                             {"spacing", NumberText(spacing)}});
    return v;
}
View List(ViewList children) { return container(Kind::list, children); }
// The header and footer are carried by modifiers and not added to the children, so code that walks
// or counts the children sees only the rows.
View Section(ViewList children, std::optional<View> header, std::optional<View> footer) {
    View v = container(Kind::section, children);
    if (header) v.record(ModKind::header, {}, header->node());
    if (footer) v.record(ModKind::footer, {}, footer->node());
    return v;
}
// Calls the content at once with the size passed in; nothing is measured here. The same width and
// height are recorded, so the node shows which size its content was built for.
View GeometryReader(double width, double height, std::function<View(double, double)> content) {
    View v = container(Kind::geometryReader, {content(width, height)});
    v.record(ModKind::geometry, {{"width", NumberText(width)}, {"height", NumberText(height)}});
    return v;
}

View Text(std::string_view s) {
    auto n = makeNode(Kind::text);
    n->text = s;
    return View(n);
}
// The node's plain text is the runs joined without separators: "Hello " and "world" give "Hello
// world". With no runs the text is empty and no run details are set.
View RichText(std::vector<TextRun> runs) {
    auto n = makeNode(Kind::text);
    std::string joined;
    for (auto& r : runs) joined += r.text;
    n->text = joined;
    // This must stay after the join above, since moving the runs away leaves nothing to read the
    // text from.
    if (!runs.empty()) n->details().runs = std::move(runs);
    return View(n);
}
View SnippetText(const std::string& snippet) {
    std::vector<TextRun> runs;
    for (auto& [bold, text] : splitSnippet(snippet)) {
        TextRun r;
        r.text = text;
        r.bold = bold;
        runs.push_back(std::move(r));
    }
    View v = RichText(std::move(runs));
    // Sets a snippet apart from other rich text, which is otherwise built as the same kind of
    // node.
    v.record(ModKind::snippet);
    return v;
}

View Button(std::string_view title, std::function<void()> action, ButtonRole role) {
    auto n = makeNode(Kind::button);
    n->text = title;
    n->extras().action = std::move(action);
    n->role = role;
    return View(n);
}
View Button(std::string_view title, std::string_view symbol, std::function<void()> action, ButtonRole role) {
    View b = Button(title, std::move(action), role);
    b->symbol = symbol;
    return b;
}
// The label always becomes the child. Its text and symbol are also lifted onto the button, but
// only when the label itself is a text or label node: a Text inside an HStack leaves the button's
// own text unset.
View Button(const View& label, std::function<void()> action, ButtonRole role) {
    auto n = makeNode(Kind::button);
    n->children.push_back(label.node());
    if (label->kind == Kind::text || label->kind == Kind::label) {
        n->text = label->text;
        n->symbol = label->symbol;
    }
    n->extras().action = std::move(action);
    n->role = role;
    return View(n);
}
// The node's text holds the placeholder, not what the user typed; the content is reached through
// the two closures. They capture the binding by value because they outlive the reference passed
// in.
View TextField(const std::string& placeholder, const Binding<std::string>& text, bool vertical) {
    auto n = makeNode(Kind::textField);
    n->text = placeholder;
    n->extras().textGet = [text] { return text.get(); };
    n->extras().textSet = [text](std::string v) { text.set(std::move(v)); };
    View v(n);
    if (vertical) v.record(ModKind::axis, {{"value", "vertical"}});
    return v;
}
View SecureField(const std::string& placeholder, const Binding<std::string>& text) {
    View v = TextField(placeholder, text);
    // Only the kind changes, so the placeholder and binding closures set up by TextField carry
    // over.
    v->kind = Kind::secureField;
    return v;
}
View TextEditor(const Binding<std::string>& text, const std::string& placeholder) {
    View v = TextField(placeholder, text);
    v->kind = Kind::textEditor;
    return v;
}
View Toggle(const std::string& title, const Binding<bool>& isOn) {
    auto n = makeNode(Kind::toggle);
    n->text = title;
    n->extras().boolGet = [isOn] { return isOn.get(); };
    n->extras().boolSet = [isOn](bool v) { isOn.set(v); };
    return View(n);
}
View Menu(const View& label, std::vector<View> items) {
    auto n = makeNode(Kind::menu);
    n->children.push_back(label.node());
    if (label->kind == Kind::text || label->kind == Kind::label) {
        n->text = label->text;
        n->symbol = label->symbol;
    }
    // Items are kept apart from the children, which hold just the label. Dropping empty views lets
    // a caller pass EmptyView() for an item that does not apply.
    for (auto& i : items)
        if (i->kind != Kind::empty) n->extras().menuItems.push_back(i.node());
    return View(n);
}
View Menu(const std::string& title, std::vector<View> items) { return Menu(Text(title), std::move(items)); }
View Label(std::string_view title, std::string_view symbol) {
    auto n = makeNode(Kind::label);
    n->text = title;
    n->symbol = symbol;
    return View(n);
}
View ProgressView(std::optional<double> fraction, const std::string& title) {
    auto n = makeNode(Kind::progress);
    // Without a fraction no value is set, which is different from a fraction of 0. The number is
    // stored as given, with no clamping.
    if (fraction) n->details().progressValue = fraction;
    n->text = title;
    return View(n);
}
View Link(const std::string& title, const std::string& url) {
    auto n = makeNode(Kind::link);
    n->text = title;
    n->details().url = url;
    return View(n);
}

View SystemImage(std::string_view symbol) {
    auto n = makeNode(Kind::image);
    n->symbol = symbol;
    return View(n);
}
View ImageFromBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    auto n = makeNode(Kind::image);
    if (bytes) n->details().imageBytes = std::move(bytes);
    return View(n);
}
View ImageFromFile(const std::string& path) {
    auto n = makeNode(Kind::image);
    n->extras().imagePath = path;
    return View(n);
}
namespace {
// Created on first use and kept for the life of the process. Entries stay until they are
// overwritten or cleared, and the map has no lock of its own, so callers must not use it from
// several threads at once.
std::map<std::string, std::pair<int, std::string>>& imagePhases() {
    static std::map<std::string, std::pair<int, std::string>> m;
    return m;
}
} // namespace

void setAsyncImagePhase(const std::string& url, int phase, const std::string& detail) {
    // Stored before invalidate(), so that a rebuild it leads to already finds the new phase. A
    // later call for the same URL replaces the earlier entry.
    imagePhases()[url] = {phase, detail};
    invalidate();
}
void clearAsyncImagePhases() { imagePhases().clear(); }

// Builds the content for the phase known now and keeps the callback for later phases. A URL with
// no entry starts at phase 0 with an empty detail; after setAsyncImagePhase(url, 2, "timeout") the
// next build calls content(2, "timeout").
View AsyncImage(const std::string& url, std::function<View(int, const std::string&)> content) {
    auto n = makeNode(Kind::asyncImage);
    n->details().url = url;
    // Only http and https load; anything else goes straight to the failure phase.
    bool allowed = isAllowedImageURL(url);
    std::pair<int, std::string> phaseNow{0, {}};
    // Checked before the table, so a phase stored for a URL that is not allowed has no effect.
    if (!allowed) {
        phaseNow = {2, "unsupported address"};
    } else if (auto it = imagePhases().find(url); it != imagePhases().end()) {
        phaseNow = it->second;
    }
    View phase = content(phaseNow.first, phaseNow.second);
    n->children.push_back(phase.node());
    // Only returns the node for the given phase; putting it in place of the current child is left
    // to the caller.
    n->extras().asyncPhase = [content](int p, const std::string& d) { return content(p, d).node(); };
    return View(n);
}
View QRImage(const std::string& payload) {
    auto n = makeNode(Kind::image);
    n->text = payload;
    View v(n);
    v.record(ModKind::qr, {{"payload", payload}});
    return v;
}
View Shape(const ShapeSpec& s) {
    View v(makeNode(Kind::shape));
    // The arguments are written straight into the modifier just recorded, whose reference holds
    // only until the node gets another one.
    s.recordInto(v.record(ModKind::shape).args);
    return v;
}
View LinearGradient(std::vector<Color> colors, Alignment start, Alignment end) {
    auto n = makeNode(Kind::gradient);
    View v(n);
    v.record(ModKind::gradient, {{"start", alignmentName(start)}, {"end", alignmentName(end)}}).colors = ModColors(colors);
    return v;
}
View ColorView(const Color& c) {
    auto n = makeNode(Kind::color);
    View v(n);
    v.record(ModKind::fill).colors.push_back(c);
    return v;
}

View NavigationStack(const View& root) {
    auto n = makeNode(Kind::navigationStack);
    n->children.push_back(root.node());
    // A stack built from a root alone has no path behind it, so its hooks are fixed: the depth is
    // 0, popping does nothing and a push is answered with false.
    NavStackHooks h;
    h.depth = [] { return std::size_t(0); };
    h.popTo = [](std::size_t) {};
    h.push = [](const std::any&) { return false; };
    n->extras().navStack = std::move(h);
    return View(n);
}

View PlatformPieceView(const std::string& name, std::vector<std::pair<std::string, std::string>> options,
                       std::function<void(const std::vector<std::string>&)> complete, std::function<void()> cancel) {
    auto n = makeNode(Kind::platformPiece);
    n->text = name;
    // The options and callbacks are copied here, not moved, because the task below captures them
    // as well.
    n->details().piece = std::make_unique<PlatformPiece>(PlatformPiece{name, options, complete, cancel});
    View piece(n);
    auto backing = pieceBacking(name);
    // With no backing for this name, the node is returned without a task, and its callbacks stay
    // reachable only through the stored piece.
    if (!backing) return piece;
    // The backing runs while the piece is shown; one that goes away first ends it unanswered.
    return piece.task([name, backing, options, complete, cancel]() -> Task<void> {
        PieceResult result;
        std::string failure;
        try {
            result = co_await backing(options);
        } catch (const std::exception& e) {
            // The message is kept for after the handler because the cancellation check has to
            // co_await, which C++ does not allow inside a catch block. The result stays empty, so
            // a failure ends in the cancel callback.
            failure = e.what();
        }
        // Comes before the logging and both callbacks, so a task that was cancelled reports
        // nothing, even if the cancellation surfaced as an exception.
        if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) co_return;
        if (!failure.empty()) logLine("[UI] " + escapeForLog(name) + " failed: " + escapeForLog(failure));
        // An empty result counts as cancelled. A result that arrives when no complete callback was
        // given is dropped and does not fall through to cancel.
        if (result) {
            if (complete) complete(*result);
        } else if (cancel) {
            cancel();
        }
    });
}

} // namespace zuno::ui
