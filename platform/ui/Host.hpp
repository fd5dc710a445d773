#pragma once
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/Component.hpp"
#include "platform/ui/ScrollProxy.hpp"

namespace zuno::ui {

struct HostConfig {
    double viewportWidth = 390;
    double viewportHeight = 844;
    double rowHeight = 60;  // lazy rows without a height of their own
    // Lazy rows this far beyond either edge of the viewport are drawn too.
    double overscan = 0;
    ColorScheme colorScheme = ColorScheme::light;
};

// A presented layer: sheet, cover, alert, dialog or popover, with its resolved content.
struct PresentedLayer {
    Presentation::Style style;
    Node* presenter = nullptr;
    std::size_t index = 0;
    std::string itemId;
    NodePtr content;  // sheets, covers and popovers
    std::uint64_t identity = 0;
};

// Mounts a root view, keeps the identities and their state, runs the lifecycle hooks and
// carries out user events. The test driver and the web host both sit on it.
//
// A redraw runs the body of a component only when something it read changed (its view state,
// a published value, an observed store), when its parent handed it new inputs, or when
// invalidate() asked for everything; the trees of the others are kept as they are.
class Host {
public:
    explicit Host(std::shared_ptr<Component> root, HostConfig config = {}, EnvironmentValues env = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Re-renders everything now: every body runs again.
    void render();
    // Re-renders what changed (the redraw once per main-executor turn does this).
    void update();
    int renderCount() const { return renderCount_; }
    // Bodies run by the latest render.
    std::size_t bodiesRun() const { return bodiesRun_; }
    bool isDirty() const { return dirty_; }
    void markDirty() { dirty_ = true; }
    const HostConfig& config() const { return config_; }
    // A page measures its rows itself and its window may be taller than the model: it has the
    // host draw lazy rows this far beyond the viewport's edges.
    void setOverscan(double distance) { config_.overscan = std::max(0.0, distance); }
    // The page's window took this size: views that fill it draw again. Sizes of 0 or less, or
    // the size it has, change nothing.
    void setViewport(double width, double height);
    // Called after every render (the web host sends its patch from here).
    void setRenderObserver(std::function<void()> f) { renderObserver_ = std::move(f); }

    const NodePtr& tree() const { return tree_; }
    const std::vector<PresentedLayer>& layers() const { return layers_; }
    // What the render before the latest one showed; kept only while the render observer runs.
    const NodePtr& previousTree() const { return previousTree_; }
    const std::vector<PresentedLayer>& previousLayers() const { return previousLayers_; }
    // The number of the latest render; nodes resolved by it carry it in `pass`.
    std::uint32_t pass() const { return pass_; }
    // Visible nodes in document order: the main tree first, then each layer.
    std::vector<Node*> visibleNodes() const;
    Node* nodeByKey(const std::string& key) const;
    std::size_t liveComponents() const { return instances_.size(); }

    // Events. Each returns whether something took it.
    bool tap(Node* n, int count = 1, std::optional<TapLocation> at = std::nullopt);
    bool longPress(Node* n, double seconds);
    // The finger of a recognised long press lifts.
    bool longPressEnded(Node* n);
    bool setText(Node* n, const std::string& text);
    bool submit(Node* n);
    bool setToggle(Node* n, bool on);
    bool choose(Node* n, const std::string& optionLabel);  // picker option or menu item
    bool swipeAction(Node* row, const std::string& label);
    bool fullSwipe(Node* row, Edge edge);
    bool contextMenuItem(Node* n, const std::string& label);
    // How long a press holds before the context menu of what it lands on opens.
    static constexpr double contextMenuHold = 0.5;
    // The identity of the node whose context menu a long press opened; a tap or a chosen item closes it.
    std::optional<std::uint64_t> shownContextMenu() const { return shownContextMenu_; }
    bool drag(Node* n, DragValue end, int steps = 4);
    // A drag the page reports as it moves (gestures that start on touch, such as a hold to
    // talk): one movement, then the end. A gesture hears the end only after a movement.
    bool dragChanged(Node* n, DragValue v);
    bool dragEnded(Node* n, DragValue end);
    // A whole pinch to `scale`; or one as the page reports it while it moves, and its end.
    bool magnify(Node* n, double scale);
    bool magnifyChanged(Node* n, double scale);
    bool magnifyEnded(Node* n, double scale);
    bool dropText(Node* target, const std::vector<std::string>& items);
    // Drag and drop as it happens: a source's drag begins, the drag comes over a target, and
    // the payload taken at the start is dropped on a target (false when no drag is under way).
    bool dragBegan(Node* source);
    bool dropEntered(Node* target);
    bool dropDragged(Node* target);
    bool pullToRefresh(Node* n);
    bool isRefreshing(const Node* n) const;
    bool dismissTopLayer();              // swipe-down of a sheet or cover; false when none or blocked
    bool alertButton(std::string_view label);
    bool goBack();                       // the navigation back control
    // The swipe from the leading edge: it pops like the back control, but not from a screen that
    // hides its back button, unless that screen turns the swipe on with the marker below.
    bool swipeBack();
    bool selectTab(const std::string& title);
    bool completePiece(Node* n, const std::vector<std::string>& items);
    bool cancelPiece(Node* n);
    // A scroll to `offset`; or, when the page names the row at its top edge and how far into it
    // the edge lies (0 to 1), to that row's place in the host's model of the rows.
    void scrollTo(Node* scrollView, double offset, const Node* topRow = nullptr, double intoRow = 0);
    double scrollOffset(const Node* scrollView) const;
    // A scroll a screen asked for (a ScrollProxy) that found its row: what a page needs to show
    // it, by element keys, since the page measures its rows otherwise than the host's model.
    struct ScrollShown {
        std::string scrollKey, rowKey, anchor;
        Alignment position = Alignment::center;
        bool animated = false;
        bool operator==(const ScrollShown&) const = default;
    };
    // The scrolls the latest render carried out, in the order they were asked for.
    const std::vector<ScrollShown>& scrollsShown() const { return scrollsShown_; }
    std::optional<std::string> lastOpenedURL() const { return openedURL_; }

    // The host that rendered last (tests use it to reach a live host from outside).
    static std::vector<Host*> mounted();

private:
    // A running view task; cancel() after it ended does nothing.
    struct TaskHandle {
        std::shared_ptr<asio::cancellation_signal> signal;
        std::shared_ptr<bool> done;
        void cancel() const;
    };
    struct Instance {
        std::shared_ptr<Component> component;
        NodePtr body;                       // the tree its latest body built
        std::vector<std::uint64_t> lazyRows;  // the lazy rows it sits in, outermost first
        bool seen = false;
    };
    struct Live {
        NodePtr node;
        std::vector<TaskHandle> tasks;
        std::vector<std::optional<std::string>> taskIds;
        std::vector<std::shared_ptr<ValueBox>> changeValues;
        std::vector<TaskHandle> timers;
        std::uint32_t seenPass = 0;
        std::size_t order = 0;
    };
    struct RowPos {
        Node* node;
        double y, height;
    };
    struct LayerContent {
        NodePtr presenter;  // held, so a new node at its address is never taken for it
        NodePtr content;
    };
    struct RowWindow;
    struct ResolveContext;
    struct Frame;
    // What the nodes resolved below one hold, gathered as each is resolved.
    struct Below;
    static void noteBelow(Node& n, const Below& below);
    struct CoveredBody;

    void renderPass(bool everything);
    void resolve(Node* n, const Frame& at, std::uint64_t identity, ResolveContext& ctx);
    // The part of resolving only nodes with closures, hooks or presentations need.
    [[gnu::noinline]] void resolveWithExtras(Node* n, const Frame& at, std::uint64_t identity, ResolveContext& ctx);
    static void drawNow(Node& n);
    // Scroll rows and modifier views.
    void resolveModViews(Node* n, Frame& inside, std::uint64_t identity, ResolveContext& ctx, Below& below);
    // A component leaving the host lets go of the views it kept (and the closures in them).
    static void letGoOfKeptViews(Component& comp);
    // Gives whether the component is covered as it was in the pass before, with the same body.
    bool resolveComponent(Node* n, const Frame& at, ResolveContext& ctx, Frame& inside);
    // Keeps a component found where the pass before left it, its cell clean and its latest walk
    // settled, without walking its body; false when it must be walked.
    bool keepSettledComponent(Node& n, const Frame& at, ResolveContext& ctx);
    // Below a body kept whole: its components stay, as do those in lazy rows off screen.
    void keepInstancesBelow(const Node& n, ResolveContext& ctx, CoveredBody* note = nullptr);
    // The same for the body of a component covered as in the pass before: what the walk found
    // then is kept, as nothing below was resolved since.
    void keepCoveredBody(const Node& component, const NodePtr& body, ResolveContext& ctx);
    // Runs a component's body, keeping the views it keeps from its run before unless `drawAnew`.
    static NodePtr runBody(Component& comp, bool drawAnew);
    void resolveChildren(Node& n, const Frame& at, ResolveContext& ctx, Below& below);
    static const OwnerRef& ownerRef(const std::shared_ptr<Component>& c);
    void layoutRows(Node& container, std::uint64_t scrollId, ResolveContext& ctx);
    // The rows of a RowSource from `top` down: those near the viewport drawn (kept while they
    // draw the same), the others two spaces of their height. Gives the height of them all.
    double drawRowWindow(Node& group, std::uint64_t windowId, std::uint64_t scrollId, double top, bool lazy,
                         std::vector<RowPos>& positions, ResolveContext& ctx);
    void noteShown(Node& n, ResolveContext& ctx);
    void runLifecycle(ResolveContext& ctx);
    void startTasks(Live& live);
    void cancelTasks(Live& live);
    TaskHandle spawn(std::function<Task<void>()> f, std::shared_ptr<Component> keep,
                     std::function<void()> onDone = {});
    void applyScrollRequests(ResolveContext& ctx);
    // The offset that shows a row at `y` of that height where `position` says (unclamped).
    double scrollTarget(double y, double height, Alignment position) const;
    Node* poppableStack() const;
    bool runButton(Node* b);
    bool isDisabled(const Node* n) const;
    // Host state that the page shows changed (scroll position, refresh indicator).
    void redrawSoon();

    std::shared_ptr<Component> root_;
    HostConfig config_;
    std::shared_ptr<const EnvironmentValues> env_;
    NodePtr rootBody_;
    NodePtr tree_, previousTree_;
    std::vector<PresentedLayer> layers_, previousLayers_;
    std::unordered_map<std::uint64_t, LayerContent> layerContent_;
    std::unordered_map<std::uint64_t, Instance> instances_;
    std::unordered_map<std::uint64_t, Live> live_;
    // The rows each RowSource drew in the latest render, by the place of the source.
    std::unordered_map<std::uint64_t, std::unique_ptr<RowWindow>> windows_;
    // What stays below each covered body, by the identity of its component.
    struct CoveredBody {
        NodePtr body;
        std::uint32_t pass = 0;
        std::vector<std::uint64_t> instances, windows, offscreenRows;
    };
    std::unordered_map<std::uint64_t, CoveredBody> coveredBodies_;
    mutable std::unordered_map<std::string, Node*> byKey_;
    mutable bool byKeyValid_ = false;
    std::unordered_map<std::uint64_t, double> scrollOffsets_;
    std::vector<ScrollShown> scrollsShown_;
    // Where the latest render placed each lazy row (by identity): its top and height.
    std::unordered_map<std::uint64_t, std::pair<double, double>> rowPlaces_;
    std::set<std::uint64_t> refreshing_;
    // Live drags that have moved: the node's key and the gesture's index on it.
    std::set<std::pair<std::string, std::size_t>> liveDrags_;
    std::optional<std::string> dragged_;  // the payload of the drag under way
    std::optional<std::string> openedURL_;
    std::optional<std::uint64_t> shownContextMenu_;
    std::function<void()> renderObserver_;
    bool dirty_ = true;
    bool rendering_ = false;
    bool everything_ = false;
    int renderCount_ = 0;
    std::uint32_t pass_ = 0;
    std::size_t bodiesRun_ = 0;
};

// The element key the page knows a node of that identity by.
std::string elementKey(std::uint64_t identity);
void appendElementKey(std::string& out, std::uint64_t identity);
// Identities: a child's from its parent's, its segment (its position, or idSegment(id) when it
// has an explicit id) and its type (its Kind, or its component type's hash).
std::uint64_t childIdentity(std::uint64_t parent, std::uint64_t segment, std::uint64_t type);
std::uint64_t textIdentity(std::string_view text);
std::uint64_t idSegment(std::string_view id);

// Opens a URL through the platform (the browser host hands it to the page); only http, https,
// mailto and tel are opened.
void setOpenURLHandler(std::function<void(const std::string&)> f);

} // namespace zuno::ui
