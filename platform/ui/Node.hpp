#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/async/Asio.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/BlockPool.hpp"
#include "platform/ui/Color.hpp"
#include "platform/ui/ElementKey.hpp"
#include "platform/ui/Mod.hpp"
#include "platform/ui/NodeString.hpp"
#include "platform/ui/OwnerRef.hpp"

namespace zuno::ui {

class Component;
class RowSource;
class ServedImage;
class View;
struct Node;

enum class Kind : std::uint8_t {
    empty, group,
    vstack, hstack, zstack, spacer, divider,
    scrollView, lazyVStack, lazyVGrid, list, section,
    text, button, textField, secureField, textEditor, toggle, picker, menu, label, progress, link,
    image, asyncImage, shape, gradient, color,
    navigationStack, navigationLink, tabView,
    component, geometryReader, platformPiece,
};
const char* kindName(Kind k);

enum class Alignment {
    center, leading, trailing, top, bottom, topLeading, topTrailing, bottomLeading, bottomTrailing,
    firstTextBaseline,
};
const char* alignmentName(Alignment a);

enum class ButtonRole : std::uint8_t { none, cancel, destructive };
enum class Edge { top, bottom, leading, trailing };

// A node's modifiers, in application order.
using ModList = std::vector<Mod, BlockAllocator<Mod>>;
// A node's children, in order.
using NodeList = std::vector<NodePtr, BlockAllocator<NodePtr>>;

// One run of rich text.
struct TextRun {
    std::string text;
    bool bold = false, italic = false, strikethrough = false, code = false, underline = false;
    std::string link;  // shown as a link only for http, https, mailto and tel
    std::optional<Color> color;
    bool operator==(const TextRun&) const = default;
};

struct DragValue {
    double startX = 0, startY = 0;
    double translationX = 0, translationY = 0;
    double locationX() const { return startX + translationX; }
    double locationY() const { return startY + translationY; }
};

// Where a tap landed, in the tapped element's own coordinates.
struct TapLocation {
    double x = 0, y = 0;
    bool operator==(const TapLocation&) const = default;
};

struct TapGesture {
    int count = 1;
    std::function<void()> action{};
    bool simultaneous = false;
    // Instead of `action`: told where the tap landed, when the one who tapped said so.
    std::function<void(std::optional<TapLocation>)> locatedAction{};
    bool runs() const { return action || locatedAction; }
    void run(std::optional<TapLocation> at) const {
        if (locatedAction) locatedAction(at);
        else if (action) action();
    }
};
struct LongPressGesture {
    double minimumDuration = 0.5;
    double maximumDistance = 10;
    std::function<void()> action{};
    bool simultaneous = false;
    // The press it recognised let go.
    std::function<void()> onEnded{};
};
struct DragGesture {
    double minimumDistance = 10;
    std::function<void(const DragValue&)> onChanged{};
    std::function<void(const DragValue&)> onEnded{};
    bool simultaneous = false;
    // The view follows the finger: the page reports every movement, not only the end.
    bool live = false;
};
struct MagnifyGesture {
    std::function<void(double)> onChanged{};
    std::function<void(double)> onEnded{};
};

struct SwipeActions {
    bool allowsFullSwipe = true;
    std::vector<NodePtr> buttons;
};

// A modal presentation attached to a node: sheet, cover, alert, dialog or popover.
struct Presentation {
    enum class Style { sheet, fullScreenCover, alert, confirmationDialog, popover };
    Style style = Style::sheet;
    std::function<bool()> isPresented;
    std::function<void()> dismiss;          // what a swipe-down or a button's close writes back
    std::function<std::string()> itemId;    // item presentations: a new id replaces the content
    std::function<NodePtr()> content;       // built only while presented
    std::string title, message;
    std::vector<NodePtr> buttons;            // alert and dialog buttons
    std::vector<std::string> detents;
    bool dragIndicator = false;
    bool interactiveDismissDisabled = false;
};

struct ValueBox {
    virtual ~ValueBox() = default;
    virtual bool equals(const ValueBox& o) const = 0;
};
template <class T>
struct TypedValueBox final : ValueBox {
    T value;
    explicit TypedValueBox(T v) : value(std::move(v)) {}
    bool equals(const ValueBox& o) const override {
        auto* p = dynamic_cast<const TypedValueBox*>(&o);
        return p && p->value == value;
    }
};

struct ChangeHook {
    std::shared_ptr<ValueBox> value;
    std::function<void(const ValueBox& oldValue, const ValueBox& newValue)> fire;
};

struct LifecycleTask {
    std::optional<std::string> id;  // a new id cancels and restarts the task
    std::function<Task<void>()> run;
};

struct TimerHook {
    std::chrono::steady_clock::duration interval;
    std::function<void()> action;
};

struct PickerOption {
    std::string label;
    std::string symbol;
    bool selected = false;
    std::function<void()> select;
};

struct NavStackHooks {
    std::function<std::size_t()> depth;
    std::function<void(std::size_t)> popTo;            // keep that many path elements
    std::function<bool(const std::any&)> push;          // false when the value's type is not this stack's
};
struct TabHooks {
    std::function<std::size_t()> selectedIndex;
    std::function<void(std::size_t)> select;
};

struct ScrollProxyState;

struct ComponentSlot {
    std::type_index type = typeid(void);
    std::string typeName;
    std::function<std::shared_ptr<Component>()> make;
    std::function<void(Component&)> configure;
};

struct EnvironmentEntry {
    std::type_index type;
    std::shared_ptr<void> object;
};

// A wrapped platform piece (photo picker, share sheet, ...): its name and the callbacks a
// scripted test or the browser page completes it with.
struct PlatformPiece {
    std::string name;
    std::vector<std::pair<std::string, std::string>> options;
    std::function<void(const std::vector<std::string>&)> complete;
    std::function<void()> cancel;
};

// What a control, gesture, lifecycle hook or presentation adds to a node. Most nodes (text,
// stacks, images, shapes) have none of it, so it lives apart and only where used.
struct NodeExtras {
    // Controls
    std::function<void()> action;
    std::optional<std::function<std::string()>> textGet;
    std::function<void(std::string)> textSet;
    std::function<void()> onSubmit;
    std::optional<std::function<bool()>> boolGet;
    std::function<void(bool)> boolSet;
    std::vector<NodePtr> menuItems;
    std::optional<std::any> linkValue;     // NavigationLink value
    std::function<bool()> focusIsSet;
    std::function<void()> focusSet;
    std::string imagePath;
    // The address a picture from bytes or a file is loaded from, while a page is there to show it.
    std::shared_ptr<const ServedImage> servedImage;
    std::function<NodePtr(int phase, const std::string& detail)> asyncPhase;  // 0 empty, 1 success, 2 failure

    // Gestures and row actions
    std::vector<TapGesture> taps;
    std::vector<LongPressGesture> longPresses;
    std::vector<DragGesture> drags;
    std::vector<MagnifyGesture> magnifies;
    std::optional<SwipeActions> leadingSwipe, trailingSwipe;
    std::vector<NodePtr> contextMenu;
    std::function<Task<void>()> refresh;
    std::optional<std::string> dragPayload;
    std::function<void()> onDragBegan;    // a drag of this node's payload began
    std::function<bool(const std::vector<std::string>&)> onDrop;
    std::function<void()> onDropEntered;  // a drag came over this drop target

    // Lifecycle
    std::vector<std::function<void()>> onAppear, onDisappear;
    std::vector<LifecycleTask> tasks;
    std::vector<ChangeHook> changes;
    std::vector<TimerHook> timers;

    // Presentations, navigation, environment
    std::vector<Presentation> presentations;
    std::optional<NavStackHooks> navStack;
    std::optional<TabHooks> tabs;
    std::vector<EnvironmentEntry> environment;
    std::optional<ColorScheme> colorScheme;
    std::shared_ptr<ScrollProxyState> scrollProxy;
    std::optional<ComponentSlot> slot;

    // Runtime, filled by the host: the values the page shows, as of the latest render.
    struct Shown {
        std::string text;             // a field's value
        bool on = false;              // a toggle's state
        bool focused = false;
        bool refreshing = false;
        std::size_t navDepth = 0;     // navigation stack: levels pushed
        std::string navTitle;         //   the title of its top level
        bool navBarHidden = false;
        std::size_t selectedTab = 0;  // tab view
        bool tabBarHidden = false;
        bool operator==(const Shown&) const = default;
    } shown;
    std::uint32_t shownPass = 0;  // the pass that last noted `shown` (0: never)
    // A component slot kept from an earlier render whose body ran again: what it showed before.
    NodePtr replacedBody;
    std::uint32_t replacedPass = 0;
    // A component whose latest walk found nothing below that a pass must redo (no components,
    // pictures, bound values, presentations or scrolling): the pass of that walk, and the
    // hooks it found, so a pass that finds the component as it was registers them unwalked.
    std::uint32_t settledPass = 0;
    std::vector<std::pair<std::uint64_t, Node*>> settledLifecycle;
};

// What only some kinds of node carry. Kept apart so the text, stacks, images and spacers that
// make up most of a tree stay small.
struct NodeDetails {
    std::string accessibilityLabel;
    std::string accessibilityChildren;  // "combine", "contain", "ignore" or empty
    std::string url;                    // Link, AsyncImage
    std::vector<TextRun> runs;
    std::optional<double> progressValue;  // determinate progress in 0...1
    std::vector<PickerOption> options;
    std::shared_ptr<const std::vector<std::uint8_t>> imageBytes;
    std::unique_ptr<PlatformPiece> piece;
    std::string anchor;  // a scroll anchor from .id() that differs from the node's id
    // A view built only when the host first shows the node, which then becomes that view.
    std::function<View()> drawWhenShown;
    // Rows a lazy container draws a window of (see RowSource): the host sets the node's
    // children to the rows it draws, and keeps the ones it drew before for the page patch.
    std::shared_ptr<RowSource> rows;
    NodeList drawnBefore;
    std::uint32_t drawnBeforePass = 0;
};

// One node of the declarative tree. Built fresh by every body(); the host then fills the
// runtime part (identity, visibility) while it resolves the tree.
struct Node {
    explicit Node(Kind k) : kind(k) {}
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Three cache lines, in the order a redraw reads them: the flags, the pass counters, the
    // identity and the links come first, then what resolving a node reads (its owner, its
    // children and the id its siblings' scan looks at), then what only writing it reads.
    Kind kind;
    bool visible = false;
    bool materialized = true;  // false for lazy rows outside the viewport
    bool lazyRow = false;      // a row of a lazy container
    bool effectiveDisabled = false;  // disabled itself or by an ancestor
    bool disabled = false, hidden = false, hitTesting = true;
    bool accessibilityHidden = false;
    bool horizontal = false, showsIndicators = true;
    bool wasVisible = false, wasMaterialized = true;  // as the render before left them
    bool modViews = false;  // a modifier carries a view (background, overlay, toolbar item, ...)
    ButtonRole role = ButtonRole::none;
    // Every node below (children and modifier views) held only memory when the node was last
    // resolved: no closures, components or pictures that must go the moment the node does.
    bool plainBelow : 1 = false;
    // The latest pass took the node and all below it as the pass before left them.
    bool keptWhole : 1 = false;
    // A scroll view or lazy container at or below it, as of its latest resolve.
    bool scrollsBelow : 1 = false;
    // Made by DrawnWhenShown: its identity does not change when it is built.
    bool builtWhenShown : 1 = false;
    // Nothing at or below it asks anything of a pass that finds it as the pass before left it
    // (no hooks, components, bound values, presentations or pictures to serve), as of its
    // latest resolve: closures alone, such as a row's buttons and menus.
    bool quietBelow : 1 = false;
    // It shows, and it or something shown below it hides the tab bar (as of its latest resolve).
    bool hidesTabBar : 1 = false;

private:
    bool anchorIsId_ : 1 = false;  // `id` came from .id() and is also the scroll anchor
    std::uint32_t refs_ = 0;

public:
    // Runtime, filled by the host
    std::uint32_t pass = 0;       // the render pass that last resolved the node (0: never)
    // A node kept from an earlier render (its component did not run its body) that shows
    // differently now (visibility, viewport, a shown value), and the pass whose render had
    // such a node somewhere below this one.
    std::uint32_t changedPass = 0, changedBelowPass = 0;

private:
    std::unique_ptr<NodeExtras> extras_;
    std::unique_ptr<NodeDetails> details_;

public:
    std::uint64_t identity = 0;   // structural identity: the parent's and the position or id
    Node* parent = nullptr;

    // The component whose body built this node. Weak: a component may hold views it was handed
    // (and those the views it shows), so a strong owner would keep both alive for ever.
    OwnerRef owner;
    NodeList children;
    NodeString id;        // explicit identity (ForEach key, .id())

    ModList mods;
    double rowHeight = 0;  // lazy rows: the height used by the viewport model (0 = the host's default)
    NodeString text;      // Text content; title of buttons, labels, fields (placeholder), links
    NodeString symbol;    // system symbol of Image, Label, Button
    NodeString accessibilityId;

    // The element key the page knows the node by.
    ElementKey key() const noexcept { return ElementKey(identity); }

    // What some kinds alone have (links, rich text, pickers, pictures, ...): `more()` to read
    // (empty when none), `details()` to set.
    const NodeDetails& more() const { return details_ ? *details_ : noDetails(); }
    NodeDetails& details() {
        if (!details_) details_ = std::make_unique<NodeDetails>();
        return *details_;
    }
    bool hasDetails() const { return details_ != nullptr; }
    // A view still waiting to be built the first time it shows (see DrawnWhenShown).
    bool waitsToBeDrawn() const { return details_ && details_->drawWhenShown; }
    // The rows of a RowSource, drawn by the host as a window.
    bool drawsRows() const { return details_ && details_->rows; }
    // Nothing in the node or below it but memory (as of its latest resolve): it may wait to
    // be torn down (see `release`).
    bool holdsOnlyMemory() const { return plainBelow && !extras_ && !details_; }
    // The scroll anchor .id() gave, kept when a container later keys the node by another id.
    std::string_view anchor() const { return anchorIsId_ ? id.view() : std::string_view(more().anchor); }
    void setAnchoredId(std::string_view identity);  // .id(): the identity is the scroll anchor too
    void rekey(std::string_view identity);          // a container's key for the node
    // Becomes what `built` holds (its kind, modifiers, children, closures and text), keeping
    // its own key and what the host noted of it.
    void takeContentOf(Node& built);

    // Closures, gestures, lifecycle and presentations: `ext()` to read (empty when none),
    // `extras()` to add.
    const NodeExtras& ext() const { return extras_ ? *extras_ : empty(); }
    NodeExtras& extras() {
        if (!extras_) extras_ = std::make_unique<NodeExtras>();
        return *extras_;
    }
    bool hasExtras() const { return extras_ != nullptr; }
    // Whether a focus binding holds this field focused (false without one); screens' tests read it.
    bool focusIsSet() const { return ext().focusIsSet && ext().focusIsSet(); }

    // The last modifier of that kind (or name), as later ones override earlier ones.
    const Mod* mod(ModKind kind) const {
        const Mod* found = nullptr;
        for (auto& m : mods)
            if (m.kind == kind) found = &m;
        return found;
    }
    const Mod* mod(std::string_view name) const {
        const ModKind kind = modKindOf(name);
        if (kind != ModKind::other) return mod(kind);
        const Mod* found = nullptr;
        for (auto& m : mods)
            if (m.kind == ModKind::other && m.name() == name) found = &m;
        return found;
    }
    const Mod* mod(const char* name) const { return mod(std::string_view(name)); }
    bool isLazyContainer() const { return kind == Kind::lazyVStack || kind == Kind::lazyVGrid || kind == Kind::list; }
    bool isTappable() const {
        return !ext().taps.empty() || kind == Kind::button || kind == Kind::navigationLink || kind == Kind::link ||
               kind == Kind::toggle || kind == Kind::menu;
    }

    // Nodes come and go by the thousand on every redraw: a free list per thread keeps that cheap.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    // The last handle on the node went. A node that holds only memory, and only such nodes
    // below it, is torn down later, when a new node takes its place: its lines are read once
    // then and reused hot, where tearing a whole tree down at once reads every line of it cold,
    // and the next tree writes them cold again. Anything else goes at once.
    static void release(Node* n) noexcept;

private:
    friend class NodePtr;
    static const NodeExtras& empty();
    static const NodeDetails& noDetails();
};

inline NodePtr::NodePtr(Node* n) noexcept : p_(n) {
    if (p_) ++p_->refs_;
}
inline NodePtr::NodePtr(const NodePtr& o) noexcept : p_(o.p_) {
    if (p_) ++p_->refs_;
}
inline NodePtr& NodePtr::operator=(const NodePtr& o) noexcept {
    NodePtr copy(o);
    std::swap(p_, copy.p_);
    return *this;
}
inline NodePtr& NodePtr::operator=(NodePtr&& o) noexcept {
    if (this != &o) {
        NodePtr old(std::move(*this));
        p_ = o.p_;
        o.p_ = nullptr;
    }
    return *this;
}
inline NodePtr::~NodePtr() {
    if (p_ && --p_->refs_ == 0) Node::release(p_);
}

inline NodePtr makeNode(Kind k) { return NodePtr(new Node(k)); }

// The node a component shows (itself for any other node): a component has no element of its
// own on the page.
inline const Node& shownNode(const Node& n) {
    const Node* p = &n;
    while (p->kind == Kind::component && p->children.size() == 1) p = p->children[0].get();
    return *p;
}

// The outermost of the components that show `shown` as their content (itself when none does):
// the node a container placed there, with its row marks and scroll anchor.
inline const Node& placedAs(const Node& shown) {
    const Node* p = &shown;
    while (p->parent && p->parent->kind == Kind::component && p->parent->children.size() == 1 &&
           p->parent->children[0].get() == p)
        p = p->parent;
    return *p;
}

} // namespace zuno::ui
