#include "platform/ui/Host.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/post.hpp>

#include "platform/foundation/Log.hpp"
#include "platform/ui/Clock.hpp"
#include "platform/ui/HtmlEscape.hpp"
#include "platform/ui/KeptViews.hpp"
#include "platform/ui/Prefetch.hpp"
#include "platform/ui/RowSource.hpp"
#include "platform/ui/ServedImage.hpp"
#include "platform/ui/SiblingIdTable.hpp"

namespace zuno::ui {

namespace detail {
std::vector<Host*>& mountedHosts();
std::uint64_t& redrawEpoch();
} // namespace detail

namespace {

constexpr std::uint64_t kRootIdentity = 0x5a756e6f72612121ULL;
// Segment kinds, so a position, an explicit id and a modifier slot never meet.
constexpr std::uint64_t kExplicitId = 1ULL << 63;
constexpr std::uint64_t kModView = 0x6d00000000000000ULL;
constexpr std::uint64_t kHiddenItem = 0x6800000000000000ULL;
constexpr std::uint64_t kLayer = 0x4c00000000000000ULL;
constexpr std::uint64_t kLayerButton = 0x6200000000000000ULL;
constexpr std::uint64_t kDuplicate = 0x7e00000000000000ULL;
// The type part of the identity of a view built when shown: the same before and after it is built.
constexpr std::uint64_t kBuiltWhenShown = 0x7700000000000000ULL;
// The place of a RowSource in its lazy container.
constexpr std::uint64_t kRowWindow = 0x5200000000000000ULL;
// The keys of the spaces above and below a window of rows: no key a source gives starts so.
constexpr std::string_view kSpaceAbove = "\x1f^", kSpaceBelow = "\x1fv";

std::uint64_t avalanche(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

bool hasLifecycle(const NodeExtras& x) {
    return !x.onAppear.empty() || !x.onDisappear.empty() || !x.tasks.empty() || !x.changes.empty() || !x.timers.empty();
}

double frameHeight(const Node& n) {
    for (auto it = n.mods.rbegin(); it != n.mods.rend(); ++it)
        if (it->kind == ModKind::frame && it->has("height")) return std::atof(std::string(it->argv("height")).c_str());
    return 0;
}

void collectRows(Node& n, std::vector<Node*>& rows) {
    for (auto& c : n.children) {
        if (c->drawsRows()) {
            rows.push_back(c.get());  // a window of rows, drawn where it stands
        } else if (c->kind == Kind::group && !c->builtWhenShown) {
            collectRows(*c, rows);
        } else if (c->kind == Kind::section) {
            for (auto& m : c->mods)
                if ((m.kind == ModKind::header || m.kind == ModKind::footer) && m.view) rows.push_back(m.view.get());
            collectRows(*c, rows);
        } else if (c->kind != Kind::empty) {
            rows.push_back(c.get());
        }
    }
}

bool sameEnvironment(const EnvironmentValues& a, const EnvironmentValues& b) {
    if (a.colorScheme != b.colorScheme || a.window != b.window || a.objects.size() != b.objects.size()) return false;
    for (std::size_t i = 0; i < a.objects.size(); ++i)
        if (a.objects[i].type != b.objects[i].type || a.objects[i].object != b.objects[i].object) return false;
    return true;
}

// A node shown differently than by the render before, though no body rebuilt it.
void markChanged(Node& n, std::uint32_t pass) {
    n.changedPass = pass;
    for (Node* p = n.parent; p && p->changedBelowPass != pass; p = p->parent) p->changedBelowPass = pass;
}

// A picture from bytes or a file gets the address the page loads it from, once there is a page.
// Nodes showing the same picture share the address; it ends with the last of them.
void notePictureAddress(Node& n, bool kept, std::uint32_t pass) {
    auto channel = deviceChannel();
    if (!channel) return;
    auto& x = n.extras();
    if (x.servedImage && x.servedImage->servedBy(channel)) return;
    x.servedImage = n.more().imageBytes ? ServedImage::ofBytes(n.more().imageBytes) : ServedImage::ofFile(x.imagePath);
    if (kept) markChanged(n, pass);
}

// The title and bar of a navigation level, from the views near its top (not from the rows
// of a lazy list, drawn only near the viewport).
void scanNavigationLevel(const Node& n, int depth, std::string& title, bool& barHidden) {
    if (depth > 6 || n.lazyRow) return;
    if (title.empty())
        if (auto* m = n.mod(ModKind::navigationTitle)) title = m->arg("title");
    if (n.mod(ModKind::navigationBarHidden)) barHidden = true;
    for (auto& c : n.children) scanNavigationLevel(*c, depth + 1, title, barHidden);
}

// What a node holds beyond its closures and data that a pass must look at even when it finds
// the node as before: hooks, components, bound values, presentations, pictures to serve.
bool quietItself(const Node& n) {
    if (n.hasDetails()) {
        const NodeDetails& d = n.more();
        if (d.rows || d.drawWhenShown || d.imageBytes || d.piece) return false;
    }
    if (!n.hasExtras()) return true;
    const NodeExtras& x = n.ext();
    return !hasLifecycle(x) && !x.textGet && !x.boolGet && !x.focusIsSet && !x.refresh && x.presentations.empty() &&
           !x.navStack && !x.tabs && x.environment.empty() && !x.colorScheme && !x.scrollProxy && !x.slot &&
           !x.servedImage && x.imagePath.empty();
}

} // namespace

std::uint64_t childIdentity(std::uint64_t parent, std::uint64_t segment, std::uint64_t type) {
    return avalanche(parent * 0x9e3779b97f4a7c15ULL ^ avalanche(segment + 0x632be59bd9b4e019ULL * (type + 1)));
}

std::uint64_t textIdentity(std::string_view text) { return std::hash<std::string_view>{}(text); }
std::uint64_t idSegment(std::string_view id) { return kExplicitId | textIdentity(id); }

void appendElementKey(std::string& out, std::uint64_t identity) { out += ElementKey(identity).view(); }

std::string elementKey(std::uint64_t identity) { return ElementKey(identity).str(); }

std::vector<Host*> Host::mounted() { return detail::mountedHosts(); }

const OwnerRef& Host::ownerRef(const std::shared_ptr<Component>& c) {
    if (!c->ownerRef_) c->ownerRef_ = OwnerRef(new OwnerCell{c, 0});
    return c->ownerRef_;
}

struct Host::Below {
    bool plain = true;         // only memory (see Node::plainBelow)
    bool quiet = true;         // see Node::quietBelow
    bool hidesTabBar = false;  // see Node::hidesTabBar
    void add(const Node& c) {
        plain = plain && c.holdsOnlyMemory();
        quiet = quiet && (c.holdsOnlyMemory() || c.quietBelow);
        hidesTabBar = hidesTabBar || c.hidesTabBar;
    }
};

void Host::noteBelow(Node& n, const Below& below) {
    n.plainBelow = below.plain;
    n.quietBelow = below.quiet && quietItself(n);
    n.hidesTabBar = n.visible && (below.hidesTabBar || n.mod(ModKind::tabBarHidden));
}

// Where a node sits while it is resolved: what it inherits from above.
struct Host::Frame {
    Node* parent = nullptr;
    const std::shared_ptr<const EnvironmentValues>* env = nullptr;
    const std::shared_ptr<Component>* owner = nullptr;
    const OwnerRef* ownerRef = nullptr;  // the owner's cell, looked up once per component
    bool visible = true;
    bool disabled = false;
    std::uint64_t scrollId = 0;  // the innermost scroll container, 0 when none
    // Under a navigation level another covers, or in a tab not chosen: its components draw
    // what changed when it shows again.
    bool covered = false;
};

namespace {
// The cell for nodes of a layer whose presenter's component is gone.
const OwnerRef& noOwner() {
    static const OwnerRef none;
    return none;
}
} // namespace

struct Host::ResolveContext {
    std::uint32_t pass = 0;
    std::size_t scrollers = 0;  // scroll views and lazy containers resolved so far
    // What was resolved so far that a settled component's note cannot stand for: components,
    // pictures to serve, views built when shown, bound values, navigation and tabs.
    std::size_t unsettling = 0;
    std::vector<std::pair<std::uint64_t, Node*>> lifecycle;  // visible nodes with hooks, in document order
    std::vector<std::pair<Node*, std::size_t>> presented;    // presenter, presentation index
    std::vector<std::uint64_t> offscreenRows;                // lazy rows outside the viewport
    std::vector<std::uint64_t> lazyStack;                    // the lazy rows being resolved
    std::unordered_map<std::uint64_t, std::vector<RowPos>> rows;  // scroll container -> its rows
    std::unordered_map<std::uint64_t, double> contentHeight;
    std::vector<std::pair<std::shared_ptr<ScrollProxyState>, std::uint64_t>> proxies;
    std::deque<SiblingIdTable> idTables;  // one per level being resolved that has several explicit ids
    std::size_t idTablesInUse = 0;
    std::vector<Node*> rowScratch;  // scratch: the rows of one container
    // The windows of rows drawn: the source, its scroll container, where its rows start and
    // how high each is in the model, so a scroll to a row not drawn finds its place.
    struct WindowPlace {
        std::shared_ptr<RowSource> source;
        std::uint64_t scrollId;
        double top, rowHeight;
    };
    std::vector<WindowPlace> windows;

    // Empties everything for the next pass; the buffers keep their room.
    void clear() {
        lifecycle.clear();
        presented.clear();
        offscreenRows.clear();
        lazyStack.clear();
        // Scroll containers come and go: the entries are kept only while there are few.
        if (rows.size() > 64) rows.clear();
        else
            for (auto& [id, positions] : rows) positions.clear();
        contentHeight.clear();
        proxies.clear();
        idTablesInUse = 0;
        rowScratch.clear();
        windows.clear();
    }
};

Host::Host(std::shared_ptr<Component> root, HostConfig config, EnvironmentValues env)
    : root_(std::move(root)), config_(config) {
    env.colorScheme = config_.colorScheme;
    env.window = {config_.viewportWidth, config_.viewportHeight};
    env_ = std::make_shared<EnvironmentValues>(std::move(env));
    detail::mountedHosts().push_back(this);
    render();
}

struct Host::RowWindow {
    const Node* group = nullptr;        // the node that shows the rows
    std::shared_ptr<RowSource> source;  // drawn from last
    std::uint64_t revision = 0;         // its revision then
    struct Drawn {
        KeptRow row;
        std::uint32_t pass = 0;  // the latest pass that drew it
    };
    std::unordered_map<std::string, Drawn> rows;  // the rows drawn, by key
    NodePtr above, below;                           // the spaces around them
    std::uint32_t seenPass = 0;
    // What the rows read while drawn: a change of it draws the window again, not the body
    // that holds the source.
    std::shared_ptr<RenderCell> cell = std::make_shared<RenderCell>();
};

Host::~Host() {
    auto& all = detail::mountedHosts();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // Rows hold closures that may hold their component.
    windows_.clear();
    coveredBodies_.clear();
    for (auto& [id, live] : live_) cancelTasks(live);
    for (auto& [id, live] : live_)
        for (auto& f : live.node->ext().onDisappear) f();
    live_.clear();
    layers_.clear();
    previousLayers_.clear();
    layerContent_.clear();
    tree_.reset();
    previousTree_.reset();
    rootBody_.reset();
    // Kept views hold closures that may hold their own component: let go of them with the host.
    for (auto& [id, inst] : instances_) letGoOfKeptViews(*inst.component);
    instances_.clear();
    if (root_) letGoOfKeptViews(*root_);
}

void Host::letGoOfKeptViews(Component& comp) { comp.cell_->kept.reset(); }

void Host::render() { renderPass(true); }

void Host::setViewport(double width, double height) {
    if (!(width > 0 && height > 0) || (width == config_.viewportWidth && height == config_.viewportHeight)) return;
    config_.viewportWidth = width;
    config_.viewportHeight = height;
    auto env = std::make_shared<EnvironmentValues>(*env_);
    env->window = {width, height};
    env_ = std::move(env);
    render();
}
void Host::update() { renderPass(false); }

void Host::renderPass(bool everything) {
    if (rendering_) {
        dirty_ = true;
        return;
    }
    rendering_ = true;
    dirty_ = false;
    everything_ = everything;
    ++renderCount_;
    bodiesRun_ = 0;
    byKeyValid_ = false;
    for (auto& [id, inst] : instances_) inst.seen = false;

    // The working buffers of the render before on this thread, so a redraw of a large tree
    // does not grow them again from nothing (a render the observer starts makes its own).
    thread_local std::unique_ptr<ResolveContext> spare;
    std::unique_ptr<ResolveContext> context = spare ? std::move(spare) : std::make_unique<ResolveContext>();
    ResolveContext& ctx = *context;
    ctx.pass = ++pass_;
    ctx.scrollers = 0;
    ctx.unsettling = 0;
    auto top = makeNode(Kind::component);
    top->identity = kRootIdentity;
    top->pass = ctx.pass;
    top->visible = true;
    top->owner = ownerRef(root_);
    auto& cell = root_->cell_;
    cell->host = this;
    {
        ReadScope scope(&cell);
        if (everything || cell->needsRender() || !rootBody_) {
            const bool newEpoch = cell->epoch != detail::redrawEpoch();
            cell->dirty = false;
            cell->epoch = detail::redrawEpoch();
            root_->env_ = env_;
            rootBody_ = runBody(*root_, everything || newEpoch);
            ++bodiesRun_;
        }
        top->children.assign(1, rootBody_);
        Frame at{top.get(), &env_, &root_, &top->owner, true, false, 0, false};
        resolve(rootBody_.get(), at, childIdentity(kRootIdentity, 0, 0), ctx);
    }

    // Presented layers, and the layers those present in turn.
    std::vector<PresentedLayer> layers;
    std::unordered_map<std::uint64_t, LayerContent> contents;
    for (std::size_t i = 0; i < ctx.presented.size(); ++i) {
        auto [presenter, index] = ctx.presented[i];
        auto& p = presenter->ext().presentations[index];
        const std::shared_ptr<Component> owner = presenter->owner.lock();
        std::optional<ReadScope> scope;
        if (owner) scope.emplace(&owner->cell_);
        PresentedLayer layer;
        layer.style = p.style;
        layer.presenter = presenter;
        layer.index = index;
        layer.itemId = p.itemId ? p.itemId() : std::string();
        layer.identity = childIdentity(presenter->identity, kLayer | index, textIdentity(layer.itemId));
        if (p.content) {
            // A presenter its component did not rebuild keeps the content it showed.
            auto old = layerContent_.find(layer.identity);
            if (old != layerContent_.end() && old->second.presenter.get() == presenter) {
                layer.content = old->second.content;
            } else {
                layer.content = p.content();
            }
            if (layer.content) {
                contents[layer.identity] = LayerContent{NodePtr(presenter), layer.content};
                auto env = std::make_shared<EnvironmentValues>(owner && owner->env_ ? *owner->env_ : *env_);
                env->dismiss = p.dismiss;
                std::shared_ptr<const EnvironmentValues> layerEnv = std::move(env);
                Frame at{nullptr, &layerEnv, &owner, owner ? &ownerRef(owner) : &noOwner(), true, false, 0, false};
                resolve(layer.content.get(), at, layer.identity, ctx);
            }
        }
        for (std::size_t b = 0; b < p.buttons.size(); ++b) {
            Frame at{presenter, &env_, &owner, owner ? &ownerRef(owner) : &noOwner(), false, false, 0, false};
            resolve(p.buttons[b].get(), at, childIdentity(layer.identity, kLayerButton | b, 0), ctx);
        }
        layers.push_back(std::move(layer));
    }
    layerContent_ = std::move(contents);
    previousLayers_ = std::move(layers_);
    layers_ = std::move(layers);
    previousTree_ = std::move(tree_);
    tree_ = top;

    runLifecycle(ctx);

    // Identities that left the tree drop their state; those in lazy rows outside the
    // viewport keep it.
    std::sort(ctx.offscreenRows.begin(), ctx.offscreenRows.end());
    for (auto it = instances_.begin(); it != instances_.end();) {
        bool keep = it->second.seen;
        for (auto row : it->second.lazyRows)
            if (!keep && std::binary_search(ctx.offscreenRows.begin(), ctx.offscreenRows.end(), row)) keep = true;
        if (!keep) letGoOfKeptViews(*it->second.component);
        it = keep ? std::next(it) : instances_.erase(it);
    }
    std::erase_if(windows_, [&](const auto& w) { return w.second->seenPass != ctx.pass; });
    std::erase_if(coveredBodies_, [&](const auto& c) { return c.second.pass != ctx.pass; });
    applyScrollRequests(ctx);
    rowPlaces_.clear();
    for (auto& [scrollId, rows] : ctx.rows)
        for (auto& r : rows)
            if (r.node->lazyRow) rowPlaces_[r.node->identity] = {r.y, r.height};
    ctx.clear();
    spare = std::move(context);
    rendering_ = false;
    everything_ = false;
    if (renderObserver_) renderObserver_();
    previousTree_.reset();
    previousLayers_.clear();
    if (dirty_) requestRedraw(this);
}

[[gnu::always_inline]] inline void Host::resolveModViews(Node* n, Frame& inside, std::uint64_t identity, ResolveContext& ctx,
                                                          Below& below) {
    if (n->kind == Kind::scrollView || n->kind == Kind::list) inside.scrollId = identity;
    if (n->isLazyContainer() || n->kind == Kind::scrollView) {
        ++ctx.scrollers;
        layoutRows(*n, inside.scrollId, ctx);
    }

    // Modifier views (backgrounds, overlays, toolbar items, section headers) are part of the tree.
    if (n->modViews)
        for (std::size_t i = 0; i < n->mods.size(); ++i)
            if (auto& v = n->mods[i].view) {
                resolve(v.get(), inside, childIdentity(identity, kModView | i, 0), ctx);
                below.add(*v);
            }
}

void Host::resolve(Node* n, const Frame& at, std::uint64_t identity, ResolveContext& ctx) {
    const bool kept = n->pass != 0;
    const bool wasVisible = n->visible, wasDisabled = n->effectiveDisabled;
    const bool disabled = at.disabled || n->disabled;
    // Kept from the render just before, in the same place and state, with nothing at or below it
    // that a pass must look at and nothing that lays out rows (which every pass does anew):
    // nothing there can show differently, so it is not walked again. A component there whose
    // cell is clean and whose walk settled is not walked either: what it holds is noted.
    const bool samePlace = kept && n->pass + 1 == ctx.pass && n->identity == identity && wasVisible == at.visible &&
                           wasDisabled == disabled && !n->scrollsBelow && n->owner == *at.ownerRef &&
                           !(n->lazyRow && !n->materialized);
    if (samePlace && ((n->holdsOnlyMemory() || n->quietBelow) ||
                      (n->kind == Kind::component && !at.covered && keepSettledComponent(*n, at, ctx)))) {
        n->wasVisible = wasVisible;
        n->parent = at.parent;
        n->pass = ctx.pass;
        n->keptWhole = true;
        return;
    }
    n->keptWhole = false;
    n->wasVisible = wasVisible;
    n->parent = at.parent;
    if (n->owner != *at.ownerRef) n->owner = *at.ownerRef;
    n->identity = identity;
    n->pass = ctx.pass;
    // A lazy row out of the window shows nothing wherever it stands: standing in a visible place
    // again is no change of it.
    const bool offWindow = n->lazyRow && !n->materialized;
    n->visible = at.visible;
    n->effectiveDisabled = disabled;
    if (kept && (wasVisible != (at.visible && !offWindow) || wasDisabled != disabled)) markChanged(*n, ctx.pass);
    if (offWindow) {
        n->visible = false;
        n->quietBelow = n->hidesTabBar = false;
        ctx.offscreenRows.push_back(identity);
        return;
    }
    if (n->waitsToBeDrawn()) {
        drawNow(*n);
        ++ctx.unsettling;
    }
    if (n->kind == Kind::image &&
        ((n->hasDetails() && n->more().imageBytes) || (n->hasExtras() && !n->ext().imagePath.empty()))) {
        notePictureAddress(*n, kept, ctx.pass);
        ++ctx.unsettling;
    }

    // Most nodes carry no closures, hooks or presentations: all that is asked only of those that
    // do (a picture given its address above is one of them now), away from this path.
    if (n->hasExtras()) {
        resolveWithExtras(n, at, identity, ctx);
        return;
    }
    const bool isRow = n->lazyRow;
    if (isRow) ctx.lazyStack.push_back(identity);
    Frame inside{n, at.env, at.owner, at.ownerRef, at.visible, disabled, at.scrollId, at.covered};
    const std::size_t scrollers = ctx.scrollers;
    Below below;
    resolveModViews(n, inside, identity, ctx, below);
    if (!n->children.empty()) resolveChildren(*n, inside, ctx, below);
    noteBelow(*n, below);
    n->scrollsBelow = ctx.scrollers != scrollers;
    if (isRow) ctx.lazyStack.pop_back();
}

// Shown for the first time: the node becomes the view it waited to build.
void Host::drawNow(Node& n) {
    View built = std::exchange(n.details().drawWhenShown, nullptr)();
    if (built.node()) n.takeContentOf(*built.node());
    else n.kind = Kind::empty;
}

void Host::resolveWithExtras(Node* n, const Frame& at, std::uint64_t identity, ResolveContext& ctx) {
    const NodeExtras& x = n->ext();
    const bool isRow = n->lazyRow;
    if (isRow) ctx.lazyStack.push_back(identity);
    // What the walk of a component registers, to tell after it whether the walk settled.
    const bool component = n->kind == Kind::component && x.slot;
    const std::size_t lifecycleBefore = ctx.lifecycle.size(), presentedBefore = ctx.presented.size(),
                      proxiesBefore = ctx.proxies.size(), offscreenBefore = ctx.offscreenRows.size(),
                      scrollersBefore = ctx.scrollers, unsettlingBefore = ctx.unsettling;

    Frame inside{n, at.env, at.owner, at.ownerRef, at.visible, n->effectiveDisabled, at.scrollId, at.covered};
    std::shared_ptr<const EnvironmentValues> localEnv;
    if (!x.environment.empty() || x.colorScheme) {
        auto e = std::make_shared<EnvironmentValues>(**at.env);
        for (auto& entry : x.environment) e->objects.push_back(entry);
        if (x.colorScheme) e->colorScheme = *x.colorScheme;
        localEnv = std::move(e);
        inside.env = &localEnv;
    }
    if (n->visible && hasLifecycle(x)) ctx.lifecycle.emplace_back(identity, n);
    if (x.scrollProxy && (n->kind == Kind::scrollView || n->kind == Kind::list)) ctx.proxies.emplace_back(x.scrollProxy, identity);

    std::optional<ReadScope> scope;
    bool coveredAsBefore = false;
    if (n->kind == Kind::component && x.slot) {
        coveredAsBefore = resolveComponent(n, at, ctx, inside);
        scope.emplace(&(*inside.owner)->cell_);
    }
    Below below;
    resolveModViews(n, inside, identity, ctx, below);

    // Menu, swipe and context items are reachable for events but not on screen.
    auto hiddenList = [&](const std::vector<NodePtr>& items, std::uint64_t tag) {
        if (items.empty()) return;
        Frame hidden = inside;
        hidden.visible = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            resolve(items[i].get(), hidden, childIdentity(identity, kHiddenItem | (tag << 32) | i, 0), ctx);
            below.add(*items[i]);
        }
    };
    hiddenList(x.menuItems, 1);
    hiddenList(x.contextMenu, 2);
    if (x.leadingSwipe) hiddenList(x.leadingSwipe->buttons, 3);
    if (x.trailingSwipe) hiddenList(x.trailingSwipe->buttons, 4);

    if (n->kind == Kind::navigationStack && x.navStack) {
        auto& kids = n->children;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            Frame level = inside;
            level.visible = inside.visible && i + 1 == kids.size();
            level.covered = inside.covered || i + 1 != kids.size();
            std::shared_ptr<const EnvironmentValues> levelEnv;
            if (i > 0) {
                auto e = std::make_shared<EnvironmentValues>(**inside.env);
                auto hooks = *x.navStack;
                e->dismiss = [hooks, i] { hooks.popTo(i - 1); };
                levelEnv = std::move(e);
                level.env = &levelEnv;
            }
            auto seg = kids[i]->id.empty() ? i : idSegment(kids[i]->id);
            resolve(kids[i].get(), level, childIdentity(identity, seg, 0), ctx);
            below.add(*kids[i]);
        }
    } else if (n->kind == Kind::tabView && x.tabs) {
        auto sel = x.tabs->selectedIndex();
        for (std::size_t i = 0; i < n->children.size(); ++i) {
            auto& c = n->children[i];
            Frame tab = inside;
            tab.visible = inside.visible && i == sel;
            tab.covered = inside.covered || i != sel;
            resolve(c.get(), tab, childIdentity(identity, idSegment(c->id), 0), ctx);
            below.add(*c);
        }
    } else if (coveredAsBefore) {
        // Covered in the pass before as now, with the body it drew then: nothing in it can
        // differ, and none of it is on the page. Its components stay.
        Node& body = *n->children[0];
        body.parent = n;
        body.pass = ctx.pass;
        body.keptWhole = true;
        keepCoveredBody(*n, n->children[0], ctx);
        below.add(body);
    } else {
        resolveChildren(*n, inside, ctx, below);
    }
    noteBelow(*n, below);
    // Controls, navigation and tabs carry closures: their children are never asked.
    n->plainBelow = false;
    noteShown(*n, ctx);
    if (isRow) ctx.lazyStack.pop_back();

    if (n->visible)
        for (std::size_t i = 0; i < x.presentations.size(); ++i)
            if (x.presentations[i].isPresented && x.presentations[i].isPresented()) ctx.presented.emplace_back(n, i);

    if (component) {
        // Settled: the walk found no component but this one and nothing else a note cannot
        // stand for, only hooks, which are noted. A covered one is always walked.
        const bool settled = ctx.unsettling == unsettlingBefore + 1 && ctx.presented.size() == presentedBefore &&
                             ctx.proxies.size() == proxiesBefore && ctx.offscreenRows.size() == offscreenBefore &&
                             ctx.scrollers == scrollersBefore && !at.covered && !coveredAsBefore;
        auto& notes = n->extras();
        if (settled) {
            notes.settledLifecycle.assign(ctx.lifecycle.begin() + static_cast<std::ptrdiff_t>(lifecycleBefore), ctx.lifecycle.end());
            notes.settledPass = ctx.pass;
        } else {
            notes.settledPass = 0;
            notes.settledLifecycle.clear();
        }
    }
}

bool Host::keepSettledComponent(Node& n, const Frame& at, ResolveContext& ctx) {
    if (everything_ || !n.hasExtras()) return false;
    auto& x = n.extras();
    if (!x.slot || x.settledPass + 1 != ctx.pass || n.children.size() != 1) return false;
    auto it = instances_.find(n.identity);
    if (it == instances_.end()) return false;
    Instance& inst = it->second;
    Component& comp = *inst.component;
    if (inst.body != n.children[0] || comp.cell_->needsRender() || !comp.env_ || !sameEnvironment(*comp.env_, **at.env))
        return false;
    // As a walk would: the instance stays (under the same rows, its identity being the same), the
    // body its latest re-run replaced (kept for that pass's patch) goes, and the hooks below are
    // seen again in their order.
    inst.seen = true;
    comp.env_ = *at.env;
    if (x.replacedPass != ctx.pass) x.replacedBody.reset();
    ctx.lifecycle.insert(ctx.lifecycle.end(), x.settledLifecycle.begin(), x.settledLifecycle.end());
    x.settledPass = ctx.pass;
    // A component that holds this one is not settled: its note would not keep this instance.
    ++ctx.unsettling;
    return true;
}

void Host::keepInstancesBelow(const Node& n, ResolveContext& ctx, CoveredBody* note) {
    if (n.lazyRow && !n.materialized) {
        ctx.offscreenRows.push_back(n.identity);
        if (note) note->offscreenRows.push_back(n.identity);
        return;
    }
    // The rows a covered window drew stay with it.
    if (n.drawsRows())
        for (auto& [id, w] : windows_)
            if (w->group == &n) {
                w->seenPass = ctx.pass;
                if (note) note->windows.push_back(id);
            }
    for (auto& m : n.mods)
        if (m.view) keepInstancesBelow(*m.view, ctx, note);
    if (n.hasExtras()) {
        auto& x = n.ext();
        if (x.slot)
            if (auto it = instances_.find(n.identity); it != instances_.end()) {
                it->second.seen = true;
                if (note) note->instances.push_back(n.identity);
            }
        for (auto* list : {&x.menuItems, &x.contextMenu})
            for (auto& i : *list) keepInstancesBelow(*i, ctx, note);
        for (auto* swipe : {&x.leadingSwipe, &x.trailingSwipe})
            if (*swipe)
                for (auto& b : (*swipe)->buttons) keepInstancesBelow(*b, ctx, note);
    }
    for (auto& c : n.children) keepInstancesBelow(*c, ctx, note);
}

void Host::keepCoveredBody(const Node& component, const NodePtr& body, ResolveContext& ctx) {
    CoveredBody& kept = coveredBodies_[component.identity];
    if (kept.body != body || kept.pass + 1 != ctx.pass) {
        // Walked the first time, noting what the walk marks.
        kept.body = body;
        kept.instances.clear();
        kept.windows.clear();
        kept.offscreenRows.clear();
        keepInstancesBelow(*body, ctx, &kept);
        kept.pass = ctx.pass;
        return;
    }
    kept.pass = ctx.pass;
    for (auto id : kept.instances)
        if (auto it = instances_.find(id); it != instances_.end()) it->second.seen = true;
    for (auto id : kept.windows)
        if (auto it = windows_.find(id); it != windows_.end()) it->second->seenPass = ctx.pass;
    ctx.offscreenRows.insert(ctx.offscreenRows.end(), kept.offscreenRows.begin(), kept.offscreenRows.end());
}

bool Host::resolveComponent(Node* n, const Frame& at, ResolveContext& ctx, Frame& inside) {
    ++ctx.unsettling;
    auto& slot = *n->ext().slot;
    if (n->ext().replacedPass != ctx.pass) n->extras().replacedBody.reset();
    auto it = instances_.find(n->identity);
    bool created = false;
    if (it == instances_.end() || std::type_index(typeid(*it->second.component)) != slot.type) {
        if (it != instances_.end()) letGoOfKeptViews(*it->second.component);
        // What a new component reads as it is made is its own business: were it counted as the
        // parent's, the parent would redraw on each change of it, for nothing, as the child is
        // not made again.
        std::shared_ptr<Component> made;
        {
            ReadScope none(nullptr);
            made = slot.make();
        }
        it = instances_.insert_or_assign(n->identity, Instance{std::move(made), {}, {}, false}).first;
        created = true;
    }
    auto& inst = it->second;
    inst.seen = true;
    inst.lazyRows = ctx.lazyStack;
    Component& comp = *inst.component;
    auto& cell = *comp.cell_;
    cell.host = this;
    // A slot its parent's body made in this pass (nothing resolved under it yet) brings new inputs.
    const bool handedInputs = n->children.empty() && slot.configure;
    const bool envChanged = !comp.env_ || !sameEnvironment(*comp.env_, **at.env);
    comp.env_ = *at.env;
    // Covered, it keeps what it drew and stays marked until it shows.
    const bool waits = at.covered && inst.body && !created && !everything_ && !handedInputs && !envChanged;
    const Node* kept = waits ? inst.body.get() : nullptr;
    const bool asBefore = kept && kept->pass + 1 == ctx.pass && !kept->visible && !at.visible &&
                          kept->effectiveDisabled == (n->effectiveDisabled || kept->disabled);
    if (!waits && (created || everything_ || handedInputs || envChanged || cell.needsRender() || !inst.body)) {
        if (handedInputs) slot.configure(comp);  // reads count as the parent's
        ReadScope scope(&comp.cell_);
        const bool newEpoch = cell.epoch != detail::redrawEpoch();
        cell.dirty = false;
        cell.epoch = detail::redrawEpoch();
        auto before = std::move(inst.body);
        inst.body = runBody(comp, everything_ || envChanged || newEpoch);
        ++bodiesRun_;
        if (!n->children.empty()) {
            // A slot kept from the render before now shows a new body: the page patch needs
            // the old one to compare with, and the kept nodes above it a note to look below.
            auto& x = n->extras();
            x.replacedBody = std::move(before);
            x.replacedPass = ctx.pass;
            for (Node* p = n->parent; p && p->changedBelowPass != ctx.pass; p = p->parent) p->changedBelowPass = ctx.pass;
        }
    }
    n->children.assign(1, inst.body);
    inside.owner = &inst.component;
    inside.ownerRef = &ownerRef(inst.component);
    return asBefore;
}

NodePtr Host::runBody(Component& comp, bool drawAnew) {
    RenderCell& cell = *comp.cell_;
    if (cell.kept) {
        // Kept views may read what a new environment or a redraw of everything changes: they
        // are drawn anew.
        if (drawAnew) cell.kept->drawAllAnew();
        cell.kept->beginRun();
    }
    KeptViews::Drawing drawing(cell);
    NodePtr body = comp.body().node();
    if (cell.kept) cell.kept->endRun();
    return body;
}

void Host::resolveChildren(Node& n, const Frame& at, ResolveContext& ctx, Below& below) {
    auto& kids = n.children;
    const std::size_t count = kids.size();
    // Explicit ids shared by siblings: later ones get a suffix so identities stay distinct. A
    // sibling's suffix depends only on those before it, so each child is resolved as its id is
    // read. Most levels have none or one: a table is taken only at the second.
    std::uint64_t firstId = 0;
    bool anyId = false;
    SiblingIdTable* seen = nullptr;
    prefetchFirst(kids);
    for (std::size_t i = 0; i < count; ++i) {
        prefetchAhead(kids, i);
        Node* c = kids[i].get();
        std::uint64_t segment = i;
        std::uint32_t repeats = 0;
        if (const std::string_view id = c->id; !id.empty()) {
            segment = idSegment(id);
            if (!anyId) {
                anyId = true;
                firstId = segment;
            } else {
                if (!seen) {
                    if (ctx.idTablesInUse == ctx.idTables.size()) ctx.idTables.emplace_back();
                    seen = &ctx.idTables[ctx.idTablesInUse++];
                    seen->reset(count);
                    seen->add(firstId);
                }
                repeats = seen->add(segment);
            }
        }
        std::uint64_t type = static_cast<std::uint64_t>(c->kind);
        if (c->builtWhenShown) type = kBuiltWhenShown;
        else if (c->kind == Kind::component)
            if (auto& slot = c->ext().slot) type = slot->type.hash_code();
        std::uint64_t id = childIdentity(n.identity, segment, type);
        if (repeats) id = childIdentity(id, kDuplicate | repeats, 0);
        resolve(c, at, id, ctx);
        below.add(*c);
    }
    if (seen) --ctx.idTablesInUse;
}

void Host::noteShown(Node& n, ResolveContext& ctx) {
    auto& x = n.extras();
    NodeExtras::Shown s;
    if (x.textGet) s.text = (*x.textGet)();
    if (x.boolGet) s.on = (*x.boolGet)();
    if (x.focusIsSet) s.focused = x.focusIsSet();
    if (x.refresh) s.refreshing = refreshing_.count(n.identity) > 0;
    if (n.kind == Kind::navigationStack && x.navStack) {
        s.navDepth = x.navStack->depth();
        const Node* top = nullptr;
        for (auto& c : n.children)
            if (c->visible) top = c.get();
        if (top) scanNavigationLevel(*top, 0, s.navTitle, s.navBarHidden);
    }
    if (n.kind == Kind::tabView && x.tabs) {
        for (std::size_t i = 0; i < n.children.size(); ++i)
            if (n.children[i]->visible) {
                s.selectedTab = i;
                s.tabBarHidden = n.children[i]->hidesTabBar;
            }
    }
    if (x.shownPass != 0 && s != x.shown) markChanged(n, ctx.pass);
    // A bound value may change with nothing redrawn: each pass must ask it.
    if (x.textGet || x.boolGet || x.focusIsSet || x.refresh || x.navStack || x.tabs) ++ctx.unsettling;
    x.shown = std::move(s);
    x.shownPass = ctx.pass;
}

void Host::layoutRows(Node& container, std::uint64_t scrollId, ResolveContext& ctx) {
    if (!scrollId) return;
    auto& rows = ctx.rowScratch;
    rows.clear();
    if (container.kind == Kind::scrollView) {
        // A scroll view's rows are those of its first stack, unless a lazy container does it.
        if (container.children.size() != 1) return;
        Node* inner = container.children[0].get();
        if (inner->isLazyContainer()) return;
        if (inner->kind != Kind::vstack && inner->kind != Kind::hstack && inner->kind != Kind::group) return;
        collectRows(*inner, rows);
    } else {
        collectRows(container, rows);
    }
    auto& positions = ctx.rows[scrollId];
    positions.reserve(positions.size() + rows.size());
    double y = ctx.contentHeight[scrollId];
    auto off = scrollOffsets_.find(scrollId);
    double offset = off == scrollOffsets_.end() ? 0 : off->second;
    double columns = 1;
    if (container.kind == Kind::lazyVGrid)
        if (auto* g = container.mod(ModKind::grid)) columns = std::max(1.0, std::atof(g->arg("columns").c_str()));
    const bool lazy = container.isLazyContainer();
    std::size_t col = 0;
    std::uint64_t windowsInContainer = 0;
    for (auto* r : rows) {
        if (r->drawsRows()) {
            if (col != 0) {
                col = 0;
                y += positions.back().height;
            }
            const auto windowId = childIdentity(container.identity, kRowWindow | windowsInContainer++, 0);
            y += drawRowWindow(*r, windowId, scrollId, y, lazy, positions, ctx);
            continue;
        }
        double h = r->rowHeight > 0 ? r->rowHeight : frameHeight(*r);
        if (h <= 0) h = config_.rowHeight;
        positions.push_back(RowPos{r, y, h});
        bool onScreen = y + h > offset - config_.overscan && y < offset + config_.viewportHeight + config_.overscan;
        bool materialized = !lazy || onScreen;
        // A kept row scrolled in or out shows differently though no body ran.
        r->wasMaterialized = r->materialized;
        if (r->pass != 0 && r->lazyRow == lazy && r->materialized != materialized) markChanged(*r, ctx.pass);
        r->lazyRow = lazy;
        r->materialized = materialized;
        if (++col >= columns) {
            col = 0;
            y += h;
        }
    }
    if (col != 0 && !positions.empty()) y += positions.back().height;
    ctx.contentHeight[scrollId] = y;
}

double Host::scrollTarget(double y, double height, Alignment position) const {
    const double vh = config_.viewportHeight;
    if (position == Alignment::bottom || position == Alignment::bottomLeading || position == Alignment::bottomTrailing)
        return y + height - vh;
    if (position == Alignment::center) return y + height / 2 - vh / 2;
    return y;
}

double Host::drawRowWindow(Node& group, std::uint64_t windowId, std::uint64_t scrollId, double top, bool lazy,
                           std::vector<RowPos>& positions, ResolveContext& ctx) {
    const std::shared_ptr<RowSource>& source = group.more().rows;
    auto& slot = windows_[windowId];
    if (!slot) slot = std::make_unique<RowWindow>();
    RowWindow& w = *slot;
    w.seenPass = ctx.pass;
    w.group = &group;
    RenderCell& cell = *w.cell;
    cell.host = this;
    const bool heard = cell.needsRender();
    cell.dirty = false;
    cell.epoch = detail::redrawEpoch();
    ReadScope rowsRead(&w.cell);
    const std::size_t count = source->count();
    const double h = source->rowHeight > 0 ? source->rowHeight : config_.rowHeight;
    ctx.windows.push_back({source, scrollId, top, h});

    // A scroll asked for to one of these rows moves the viewport there before the window is
    // drawn, so the rows it shows are drawn once, in this pass (which then tells the page).
    for (auto& [proxy, id] : ctx.proxies) {
        if (id != scrollId || !proxy->pending || proxy->seeking) continue;
        const auto index = source->find(proxy->pending->anchor);
        if (!index) continue;
        const double y = top + static_cast<double>(*index) * h;
        scrollOffsets_[scrollId] = std::clamp(scrollTarget(y, h, proxy->pending->position), 0.0,
                                              std::max(0.0, top + static_cast<double>(count) * h - config_.viewportHeight));
        proxy->seeking = true;
    }
    // The rows that reach past the viewport's top edge (less the overscan) and start before its
    // bottom edge (plus it), as the model places them.
    std::size_t first = 0, last = count;
    if (lazy) {
        auto off = scrollOffsets_.find(scrollId);
        const double offset = off == scrollOffsets_.end() ? 0 : off->second;
        const double from = (offset - config_.overscan - top) / h;
        const double to = (offset + config_.viewportHeight + config_.overscan - top) / h;
        first = from <= 0 ? 0 : std::min(count, static_cast<std::size_t>(std::floor(from)));
        last = to <= 0 ? 0 : std::min(count, static_cast<std::size_t>(std::ceil(to)));
        last = std::max(first, last);
    }
    // Drawn from the same state as before: the rows drawn then stand as they are. A redraw of
    // everything draws them anew, as it does kept views.
    const std::uint64_t revision = source->revision();
    const bool sameRows = !everything_ && !heard && (w.source == source || (revision != 0 && revision == w.revision));

    NodeList shown;
    shown.reserve(last - first + 2);
    auto space = [&](NodePtr& held, std::string_view key, double y, double height) {
        if (height <= 0) {
            held = NodePtr();
            return;
        }
        // A new node for a new height, so the patch compares the two.
        if (!held || held->rowHeight != height) {
            held = makeNode(Kind::empty);
            held->rekey(key);
            held->lazyRow = true;
            held->materialized = held->wasMaterialized = false;
            held->rowHeight = height;
        }
        positions.push_back(RowPos{held.get(), y, height});
        shown.push_back(held);
    };
    space(w.above, kSpaceAbove, top, static_cast<double>(first) * h);
    // The rows stay in the window's map while they are drawn; those that left it go after.
    for (std::size_t i = first; i < last; ++i) {
        auto [at, added] = w.rows.try_emplace(source->key(i));
        const std::string& key = at->first;
        // A key given twice draws its second row anew each time, kept nowhere.
        KeptRow twice;
        const bool repeated = !added && at->second.pass == ctx.pass;
        KeptRow& row = repeated ? twice : at->second.row;
        at->second.pass = ctx.pass;
        if (everything_) row = KeptRow{};
        if (!sameRows || !row.node) {
            View v = source->draw(i, row);
            row.node = v.node() ? v.node() : makeNode(Kind::empty);
        }
        Node& n = *row.node;
        n.rekey(key);
        n.lazyRow = true;
        n.materialized = n.wasMaterialized = true;
        positions.push_back(RowPos{&n, top + static_cast<double>(i) * h, h});
        shown.push_back(row.node);
    }
    space(w.below, kSpaceBelow, top + static_cast<double>(last) * h, static_cast<double>(count - last) * h);
    std::erase_if(w.rows, [&](const auto& r) { return r.second.pass != ctx.pass; });
    w.source = source;
    w.revision = revision;

    const bool changed = shown.size() != group.children.size() ||
                         !std::equal(shown.begin(), shown.end(), group.children.begin(),
                                     [](const NodePtr& a, const NodePtr& b) { return a.get() == b.get(); });
    if (changed) {
        // A group the render before showed keeps its rows of then for the page patch, and the
        // nodes above it a note to look below.
        if (group.pass != 0) {
            auto& d = group.details();
            d.drawnBefore = std::move(group.children);
            d.drawnBeforePass = ctx.pass;
            group.changedBelowPass = ctx.pass;
            for (Node* p = group.parent; p && p->changedBelowPass != ctx.pass; p = p->parent) p->changedBelowPass = ctx.pass;
        }
        group.children = std::move(shown);
    }
    return static_cast<double>(count) * h;
}

void Host::applyScrollRequests(ResolveContext& ctx) {
    scrollsShown_.clear();
    for (auto& [proxy, scrollId] : ctx.proxies) {
        if (!proxy->pending) continue;
        auto req = *proxy->pending;
        proxy->pending.reset();
        auto it = ctx.rows.find(scrollId);
        const RowPos* found = nullptr;
        if (it != ctx.rows.end())
            for (auto& r : it->second)
                if (r.node->anchor() == req.anchor || r.node->id == req.anchor) found = &r;
        if (!found) {
            // A row of a window not drawn yet: the viewport moves to its place and the request
            // waits for the pass that draws it there.
            std::optional<RowPos> place;
            for (auto& w : ctx.windows)
                if (w.scrollId == scrollId && !proxy->seeking)
                    if (auto index = w.source->find(req.anchor))
                        place = RowPos{nullptr, w.top + static_cast<double>(*index) * w.rowHeight, w.rowHeight};
            if (!place) {
                proxy->seeking = false;
                ++proxy->missed;
                continue;
            }
            proxy->pending = req;
            proxy->seeking = true;
            scrollOffsets_[scrollId] = std::clamp(scrollTarget(place->y, place->height, req.position), 0.0,
                                                  std::max(0.0, ctx.contentHeight[scrollId] - config_.viewportHeight));
            dirty_ = true;
            continue;
        }
        proxy->seeking = false;
        const double maxOffset = std::max(0.0, ctx.contentHeight[scrollId] - config_.viewportHeight);
        const double target = std::clamp(scrollTarget(found->y, found->height, req.position), 0.0, maxOffset);
        proxy->lastDone = req;
        // The page knows a component row by the element of what it shows.
        scrollsShown_.push_back({elementKey(scrollId), shownNode(*found->node).key().str(), req.anchor, req.position,
                                 req.animation.has_value()});
        auto& current = scrollOffsets_[scrollId];
        if (current != target) {
            current = target;
            dirty_ = true;
        }
    }
}

void Host::runLifecycle(ResolveContext& ctx) {
    std::vector<std::function<void()>> calls;
    for (std::size_t order = 0; order < ctx.lifecycle.size(); ++order) {
        auto [id, node] = ctx.lifecycle[order];
        auto it = live_.find(id);
        if (it == live_.end()) continue;
        it->second.seenPass = ctx.pass;
    }
    // Gone: disappear and cancel, in the order they were shown.
    std::vector<std::pair<std::size_t, std::uint64_t>> gone;
    for (auto& [id, live] : live_)
        if (live.seenPass != ctx.pass) gone.emplace_back(live.order, id);
    std::sort(gone.begin(), gone.end());
    for (auto& [order, id] : gone) {
        auto it = live_.find(id);
        cancelTasks(it->second);
        for (auto& f : it->second.node->ext().onDisappear) calls.push_back(f);
        live_.erase(it);
    }
    for (std::size_t order = 0; order < ctx.lifecycle.size(); ++order) {
        auto [id, node] = ctx.lifecycle[order];
        auto& x = node->ext();
        auto it = live_.find(id);
        if (it == live_.end()) {
            Live live;
            live.node = NodePtr(node);
            live.seenPass = ctx.pass;
            live.order = order;
            for (auto& c : x.changes) live.changeValues.push_back(c.value);
            auto& inserted = live_.emplace(id, std::move(live)).first->second;
            for (auto& f : x.onAppear) calls.push_back(f);
            startTasks(inserted);
            continue;
        }
        auto& live = it->second;
        live.order = order;
        if (live.node.get() == node) continue;  // kept: nothing new to compare
        live.node = NodePtr(node);
        for (std::size_t i = 0; i < x.changes.size(); ++i) {
            auto& hook = x.changes[i];
            if (i >= live.changeValues.size()) {
                live.changeValues.push_back(hook.value);
                continue;
            }
            auto prev = live.changeValues[i];
            if (!prev->equals(*hook.value)) {
                live.changeValues[i] = hook.value;
                auto fire = hook.fire;
                auto now = hook.value;
                calls.push_back([fire, prev, now] { fire(*prev, *now); });
            }
        }
        // A task whose id changed restarts.
        for (std::size_t i = 0; i < x.tasks.size() && i < live.tasks.size(); ++i) {
            if (x.tasks[i].id != live.taskIds[i]) {
                live.tasks[i].cancel();
                live.taskIds[i] = x.tasks[i].id;
                live.tasks[i] = spawn(x.tasks[i].run, node->owner.lock());
            }
        }
    }
    for (auto& f : calls) f();
}

void Host::startTasks(Live& live) {
    auto& x = live.node->ext();
    auto keep = live.node->owner.lock();
    for (auto& t : x.tasks) {
        live.taskIds.push_back(t.id);
        live.tasks.push_back(spawn(t.run, keep));
    }
    for (auto& t : x.timers) {
        auto interval = t.interval;
        auto action = t.action;
        live.timers.push_back(spawn(
            [interval, action]() -> Task<void> {
                for (;;) {
                    co_await ui::clock().sleep(interval);
                    action();
                }
            },
            keep));
    }
}

void Host::cancelTasks(Live& live) {
    for (auto& t : live.tasks) t.cancel();
    for (auto& t : live.timers) t.cancel();
    live.tasks.clear();
    live.timers.clear();
}

void Host::TaskHandle::cancel() const {
    if (!signal || !done || *done) return;
    signal->emit(asio::cancellation_type::all);
    // The emit reaches the task through a handler posted to its executor, which reads the
    // signal's slot; a task that had not started yet may end before that handler runs, so the
    // signal is kept until after it.
    asio::post(mainExecutor(), [keep = signal] {});
}

Host::TaskHandle Host::spawn(std::function<Task<void>()> f, std::shared_ptr<Component> keep,
                             std::function<void()> onDone) {
    auto signal = std::make_shared<asio::cancellation_signal>();
    auto done = std::make_shared<bool>(false);
    asio::co_spawn(
        mainExecutor(),
        // The owning view stays alive until its task has ended, even if its identity left.
        [f = std::move(f), keep = std::move(keep)]() -> Task<void> { co_await f(); },
        asio::bind_cancellation_slot(signal->slot(), [signal, done, onDone = std::move(onDone)](std::exception_ptr e) {
            *done = true;
            if (onDone) onDone();
            if (!e) return;
            try {
                std::rethrow_exception(e);
            } catch (const boost::system::system_error& err) {
                if (err.code() != asio::error::operation_aborted) logLine("[UI] view task failed: " + escapeForLog(err.what()));
            } catch (const std::exception& err) {
                logLine("[UI] view task failed: " + escapeForLog(err.what()));
            } catch (...) {
                logLine("[UI] view task failed");
            }
        }));
    return TaskHandle{signal, done};
}

std::vector<Node*> Host::visibleNodes() const {
    std::vector<Node*> out;
    std::function<void(Node*)> walk = [&](Node* n) {
        if (!n->visible) return;
        out.push_back(n);
        for (auto& m : n->mods)
            if (m.view) walk(m.view.get());
        for (auto& c : n->children) walk(c.get());
    };
    if (tree_) walk(tree_.get());
    for (auto& l : layers_) {
        if (l.content) walk(l.content.get());
    }
    return out;
}

Node* Host::nodeByKey(const std::string& key) const {
    if (!byKeyValid_) {
        // Built on demand: events are rare next to redraws.
        byKey_.clear();
        // Below a node kept whole this pass, the nodes are as an earlier pass left them.
        std::function<void(Node*, bool)> walk = [&](Node* n, bool inKept) {
            if (!inKept && n->pass != pass_) return;
            inKept = inKept || n->keptWhole;
            byKey_.emplace(n->key().str(), n);
            auto& x = n->ext();
            for (auto& m : n->mods)
                if (m.view) walk(m.view.get(), inKept);
            for (auto* list : {&x.menuItems, &x.contextMenu})
                for (auto& i : *list) walk(i.get(), inKept);
            for (auto* s : {&x.leadingSwipe, &x.trailingSwipe})
                if (*s)
                    for (auto& b : (*s)->buttons) walk(b.get(), inKept);
            if (n->lazyRow && !n->materialized) return;
            for (auto& c : n->children) walk(c.get(), inKept);
        };
        if (tree_) walk(tree_.get(), false);
        for (auto& l : layers_) {
            if (l.content) walk(l.content.get(), false);
            for (auto& b : l.presenter->ext().presentations[l.index].buttons) walk(b.get(), false);
        }
        byKeyValid_ = true;
    }
    auto it = byKey_.find(key);
    return it == byKey_.end() ? nullptr : it->second;
}

void Host::redrawSoon() {
    dirty_ = true;
    requestRedraw(this);
}

} // namespace zuno::ui
