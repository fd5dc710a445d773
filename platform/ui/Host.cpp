#include "platform/ui/Host.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <boost/asio/bind_cancellation_slot.hpp>

#include "platform/foundation/Log.hpp"
#include "platform/ui/Clock.hpp"
#include "platform/ui/HtmlEscape.hpp"

namespace zuno::ui {

namespace {

std::vector<Host*>& hosts() {
    static std::vector<Host*> h;
    return h;
}
bool& renderPosted() {
    static bool posted = false;
    return posted;
}
std::function<void(const std::string&)>& openURLHandler() {
    static std::function<void(const std::string&)> f;
    return f;
}

std::string keyFor(const std::string& path) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : path) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    static const char hex[] = "0123456789abcdef";
    std::string k(13, 'k');
    for (int i = 12; i >= 1; --i, h >>= 4) k[static_cast<std::size_t>(i)] = hex[h & 0xf];
    return k;
}

bool hasLifecycle(const Node& n) {
    return !n.onAppear.empty() || !n.onDisappear.empty() || !n.tasks.empty() || !n.changes.empty() ||
           !n.timers.empty();
}

double frameHeight(const Node& n) {
    for (auto it = n.mods.rbegin(); it != n.mods.rend(); ++it)
        if (it->name == "frame" && it->has("height")) return std::atof(it->arg("height").c_str());
    return 0;
}

void collectRows(Node& n, std::vector<Node*>& rows) {
    for (auto& c : n.children) {
        if (c->kind == Kind::group) {
            collectRows(*c, rows);
        } else if (c->kind == Kind::section) {
            for (auto& m : c->mods)
                if ((m.name == "header" || m.name == "footer") && m.view) rows.push_back(m.view.get());
            collectRows(*c, rows);
        } else if (c->kind != Kind::empty) {
            rows.push_back(c.get());
        }
    }
}

} // namespace

void invalidate() {
    if (hosts().empty()) return;
    for (auto* h : hosts()) h->markDirty();
    if (renderPosted()) return;
    renderPosted() = true;
    asio::post(mainExecutor(), [] {
        renderPosted() = false;
        auto snapshot = hosts();
        for (auto* h : snapshot) {
            // A host may unmount another while rendering.
            if (std::find(hosts().begin(), hosts().end(), h) == hosts().end()) continue;
            if (h->isDirty()) h->render();
        }
    });
}

void setOpenURLHandler(std::function<void(const std::string&)> f) { openURLHandler() = std::move(f); }

void dispatchOpenURL(const std::string& url) {
    if (openURLHandler()) openURLHandler()(url);
}

std::vector<Host*> Host::mounted() { return hosts(); }

struct Host::ResolveContext {
    std::map<std::string, NodePtr> lifecycle;
    std::set<const Node*> offscreen;
    std::set<std::string> keepPrefixes;
    std::vector<std::pair<Node*, std::size_t>> presented;  // presenter, presentation index
    // scroll view path -> positions of its rows
    std::map<std::string, std::vector<RowPos>> rows;
    std::map<std::string, double> contentHeight;
    std::vector<std::pair<std::shared_ptr<ScrollProxyState>, std::string>> proxies;
    std::string scrollPath;  // innermost scroll container while resolving
};

Host::Host(std::shared_ptr<Component> root, HostConfig config, EnvironmentValues env)
    : root_(std::move(root)), config_(config) {
    env.colorScheme = config_.colorScheme;
    env_ = std::make_shared<EnvironmentValues>(std::move(env));
    hosts().push_back(this);
    render();
}

Host::~Host() {
    hosts().erase(std::remove(hosts().begin(), hosts().end(), this), hosts().end());
    for (auto& [path, live] : live_) cancelTasks(live);
    for (auto& [path, live] : live_)
        for (auto& f : live.node->onDisappear) f();
    live_.clear();
    layers_.clear();
    tree_.reset();
    instances_.clear();
}

void Host::render() {
    if (rendering_) {
        dirty_ = true;
        return;
    }
    rendering_ = true;
    dirty_ = false;
    ++renderCount_;
    for (auto& [p, inst] : instances_) inst.seen = false;

    ResolveContext ctx;
    auto previousKeys = byKey_.size();
    byKey_.clear();
    byKey_.reserve(previousKeys + 16);
    auto top = std::make_shared<Node>(Kind::component);
    top->slot = ComponentSlot{typeid(*root_), "root", {}, {}};
    root_->env_ = env_;
    View body = root_->body();
    top->children.push_back(body.node());
    top->path = "";
    top->key = keyFor("");
    top->visible = true;
    top->owner = root_;
    byKey_[top->key] = top.get();
    resolve(top->children[0], top.get(), "/0", env_, true, root_, ctx);

    // Presented layers, and the layers those present in turn.
    std::vector<PresentedLayer> layers;
    for (std::size_t i = 0; i < ctx.presented.size(); ++i) {
        auto [presenter, index] = ctx.presented[i];
        auto& p = presenter->presentations[index];
        PresentedLayer layer;
        layer.style = p.style;
        layer.presenter = presenter;
        layer.index = index;
        layer.itemId = p.itemId ? p.itemId() : std::string();
        layer.path = presenter->path + "/@" + std::to_string(index) + ":" + layer.itemId;
        if (p.content) {
            layer.content = p.content();
            if (layer.content) {
                auto env = std::make_shared<EnvironmentValues>(presenter->owner && presenter->owner->env_
                                                                   ? *presenter->owner->env_
                                                                   : *env_);
                env->dismiss = p.dismiss;
                std::string saved = ctx.scrollPath;
                ctx.scrollPath.clear();
                resolve(layer.content, nullptr, layer.path, env, true, presenter->owner, ctx);
                ctx.scrollPath = saved;
            }
        }
        for (std::size_t b = 0; b < p.buttons.size(); ++b)
            resolve(p.buttons[b], presenter, layer.path + "/b" + std::to_string(b), env_, false, presenter->owner, ctx);
        layers.push_back(std::move(layer));
    }
    layers_ = std::move(layers);
    tree_ = top;

    runLifecycle(ctx.lifecycle);

    // Identities that left the tree drop their state.
    for (auto it = instances_.begin(); it != instances_.end();) {
        bool keep = it->second.seen;
        if (!keep)
            for (auto& prefix : ctx.keepPrefixes)
                if (it->first.compare(0, prefix.size(), prefix) == 0) keep = true;
        if (keep) {
            ++it;
        } else {
            it = instances_.erase(it);
        }
    }
    applyScrollRequests(ctx);
    rendering_ = false;
    if (renderObserver_) renderObserver_();
    if (dirty_) invalidate();
}

void Host::resolve(const NodePtr& n, Node* parent, const std::string& path,
                   std::shared_ptr<const EnvironmentValues> env, bool visible, const std::shared_ptr<Component>& owner,
                   ResolveContext& ctx) {
    n->parent = parent;
    n->path = path;
    n->key = keyFor(path);
    n->visible = visible;
    n->owner = owner;
    byKey_[n->key] = n.get();

    if (ctx.offscreen.count(n.get())) {
        n->visible = false;
        n->materialized = false;
        ctx.keepPrefixes.insert(path + "/");
        ctx.keepPrefixes.insert(path + "#");
        return;
    }

    if (!n->environment.empty() || n->colorScheme) {
        auto e = std::make_shared<EnvironmentValues>(*env);
        for (auto& entry : n->environment) e->objects.push_back(entry);
        if (n->colorScheme) e->colorScheme = *n->colorScheme;
        env = e;
    }
    if (visible && hasLifecycle(*n)) ctx.lifecycle[path] = n;
    if (n->scrollProxy && (n->kind == Kind::scrollView || n->kind == Kind::list))
        ctx.proxies.emplace_back(n->scrollProxy, path);

    std::shared_ptr<Component> childOwner = owner;
    if (n->kind == Kind::component && n->slot) {
        auto ipath = path;
        auto it = instances_.find(ipath);
        if (it == instances_.end() || std::type_index(typeid(*it->second.component)) != n->slot->type) {
            Instance inst{n->slot->make(), false};
            it = instances_.insert_or_assign(ipath, std::move(inst)).first;
        }
        it->second.seen = true;
        auto comp = it->second.component;
        if (n->slot->configure) n->slot->configure(*comp);
        comp->env_ = env;
        View b = comp->body();
        n->children.assign(1, b.node());
        childOwner = comp;
    }

    std::string savedScroll = ctx.scrollPath;
    if (n->kind == Kind::scrollView || n->kind == Kind::list) ctx.scrollPath = path;
    if (n->isLazyContainer() || n->kind == Kind::scrollView) layoutRows(*n, ctx.scrollPath, ctx);

    // Modifier views (backgrounds, overlays, toolbar items, section headers) are part of the tree.
    for (std::size_t i = 0; i < n->mods.size(); ++i) {
        auto& m = n->mods[i];
        if (m.view) resolve(m.view, n.get(), path + "/m" + std::to_string(i), env, visible, childOwner, ctx);
    }
    // Menu, swipe and context items are reachable for events but not on screen.
    auto hiddenList = [&](std::vector<NodePtr>& items, const char* tag) {
        for (std::size_t i = 0; i < items.size(); ++i)
            resolve(items[i], n.get(), path + "/" + tag + std::to_string(i), env, false, childOwner, ctx);
    };
    hiddenList(n->menuItems, "mi");
    hiddenList(n->contextMenu, "cm");
    if (n->leadingSwipe) hiddenList(n->leadingSwipe->buttons, "sl");
    if (n->trailingSwipe) hiddenList(n->trailingSwipe->buttons, "st");

    if (n->kind == Kind::navigationStack && n->navStack) {
        auto& kids = n->children;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            bool top = i + 1 == kids.size();
            auto levelEnv = env;
            if (i > 0) {
                auto e = std::make_shared<EnvironmentValues>(*env);
                auto hooks = *n->navStack;
                e->dismiss = [hooks, i] { hooks.popTo(i - 1); };
                levelEnv = e;
            }
            std::string seg = kids[i]->id.empty() ? std::to_string(i) : "#" + kids[i]->id;
            resolve(kids[i], n.get(), path + "/" + seg, levelEnv, visible && top, childOwner, ctx);
        }
    } else if (n->kind == Kind::tabView && n->tabs) {
        auto sel = n->tabs->selectedIndex();
        for (std::size_t i = 0; i < n->children.size(); ++i) {
            auto& c = n->children[i];
            resolve(c, n.get(), path + "/#" + c->id, env, visible && i == sel, childOwner, ctx);
        }
    } else {
        resolveChildren(*n, env, visible, childOwner, ctx);
    }
    ctx.scrollPath = savedScroll;

    if (visible)
        for (std::size_t i = 0; i < n->presentations.size(); ++i)
            if (n->presentations[i].isPresented && n->presentations[i].isPresented())
                ctx.presented.emplace_back(n.get(), i);
}

void Host::resolveChildren(Node& n, std::shared_ptr<const EnvironmentValues> env, bool visible,
                           const std::shared_ptr<Component>& owner, ResolveContext& ctx) {
    std::set<std::string> used;
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        auto& c = n.children[i];
        std::string seg = c->id.empty() ? std::to_string(i) : "#" + c->id;
        seg += ":";
        seg += c->kind == Kind::component && c->slot ? c->slot->typeName : kindName(c->kind);
        // Duplicate keys among siblings: later ones get a suffix so identities stay distinct.
        std::string unique = seg;
        for (int k = 2; used.count(unique); ++k) unique = seg + "~" + std::to_string(k);
        used.insert(unique);
        resolve(c, &n, n.path + "/" + unique, env, visible, owner, ctx);
    }
}

void Host::layoutRows(Node& container, const std::string& scrollPath, ResolveContext& ctx) {
    if (scrollPath.empty()) return;
    std::vector<Node*> rows;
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
    auto& positions = ctx.rows[scrollPath];
    double y = ctx.contentHeight[scrollPath];
    double offset = scrollOffsets_.count(scrollPath) ? scrollOffsets_[scrollPath] : 0;
    double columns = 1;
    if (container.kind == Kind::lazyVGrid) columns = std::max<double>(1, std::atof(container.mod("grid") ? container.mod("grid")->arg("columns").c_str() : "1"));
    std::size_t col = 0;
    for (auto* r : rows) {
        double h = r->rowHeight > 0 ? r->rowHeight : frameHeight(*r);
        if (h <= 0) h = config_.rowHeight;
        positions.push_back(RowPos{r, y, h});
        bool onScreen = y + h > offset && y < offset + config_.viewportHeight;
        if (container.isLazyContainer() && !onScreen) ctx.offscreen.insert(r);
        if (++col >= columns) {
            col = 0;
            y += h;
        }
    }
    if (col != 0 && !positions.empty()) y += positions.back().height;
    ctx.contentHeight[scrollPath] = y;
}

void Host::applyScrollRequests(ResolveContext& ctx) {
    bool moved = false;
    for (auto& [proxy, path] : ctx.proxies) {
        if (!proxy->pending) continue;
        auto req = *proxy->pending;
        proxy->pending.reset();
        auto it = ctx.rows.find(path);
        const RowPos* found = nullptr;
        if (it != ctx.rows.end())
            for (auto& r : it->second)
                if (r.node->anchor == req.anchor || r.node->id == req.anchor) found = &r;
        if (!found) {
            ++proxy->missed;
            continue;
        }
        double vh = config_.viewportHeight;
        double target = found->y;
        if (req.position == Alignment::bottom || req.position == Alignment::bottomLeading ||
            req.position == Alignment::bottomTrailing)
            target = found->y + found->height - vh;
        else if (req.position == Alignment::center)
            target = found->y + found->height / 2 - vh / 2;
        double maxOffset = std::max(0.0, ctx.contentHeight[path] - vh);
        target = std::clamp(target, 0.0, maxOffset);
        proxy->lastDone = req;
        if (scrollOffsets_[path] != target) {
            scrollOffsets_[path] = target;
            moved = true;
        }
    }
    if (moved) {
        dirty_ = true;
    }
}

void Host::runLifecycle(std::map<std::string, NodePtr>& current) {
    std::vector<std::function<void()>> calls;
    // Gone: disappear and cancel, in document order.
    for (auto it = live_.begin(); it != live_.end();) {
        if (current.count(it->first)) {
            ++it;
            continue;
        }
        cancelTasks(it->second);
        for (auto& f : it->second.node->onDisappear) calls.push_back(f);
        it = live_.erase(it);
    }
    for (auto& [path, node] : current) {
        auto it = live_.find(path);
        if (it == live_.end()) {
            Live live;
            live.node = node;
            for (auto& c : node->changes) live.changeValues.push_back(c.value);
            auto& inserted = live_.emplace(path, std::move(live)).first->second;
            for (auto& f : node->onAppear) calls.push_back(f);
            startTasks(inserted);
            continue;
        }
        auto& live = it->second;
        NodePtr old = live.node;
        live.node = node;
        for (std::size_t i = 0; i < node->changes.size(); ++i) {
            auto& hook = node->changes[i];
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
        for (std::size_t i = 0; i < node->tasks.size() && i < live.tasks.size(); ++i) {
            if (node->tasks[i].id != live.taskIds[i]) {
                live.tasks[i].cancel();
                live.taskIds[i] = node->tasks[i].id;
                live.tasks[i] = spawn(node->tasks[i].run, node->owner);
            }
        }
    }
    for (auto& f : calls) f();
}

void Host::startTasks(Live& live) {
    for (auto& t : live.node->tasks) {
        live.taskIds.push_back(t.id);
        live.tasks.push_back(spawn(t.run, live.node->owner));
    }
    for (auto& t : live.node->timers) {
        auto interval = t.interval;
        auto action = t.action;
        live.timers.push_back(spawn(
            [interval, action]() -> Task<void> {
                for (;;) {
                    co_await ui::clock().sleep(interval);
                    action();
                }
            },
            live.node->owner));
    }
}

void Host::cancelTasks(Live& live) {
    for (auto& t : live.tasks) t.cancel();
    for (auto& t : live.timers) t.cancel();
    live.tasks.clear();
    live.timers.clear();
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
    auto it = byKey_.find(key);
    return it == byKey_.end() ? nullptr : it->second;
}

bool Host::isDisabled(const Node* n) const {
    for (auto* p = n; p; p = p->parent)
        if (p->disabled || !p->hitTesting) return true;
    return false;
}

bool Host::runButton(Node* b) {
    if (!b || isDisabled(b)) return false;
    if (b->action) b->action();
    return true;
}

bool Host::tap(Node* n, int count) {
    if (!n || isDisabled(n)) return false;
    bool handled = false;
    // The innermost tap target takes the tap; simultaneous tap gestures of ancestors also see it.
    for (Node* p = n; p; p = p->parent) {
        if (!handled) {
            for (auto& t : p->taps)
                if (!t.simultaneous && t.count == count && t.action) {
                    t.action();
                    handled = true;
                    break;
                }
            if (!handled && count == 1) {
                switch (p->kind) {
                case Kind::button:
                    handled = runButton(p);
                    break;
                case Kind::toggle:
                    if (p->boolGet && p->boolSet) p->boolSet(!(*p->boolGet)());
                    handled = true;
                    break;
                case Kind::link:
                    if (isAllowedLinkURL(p->url)) {
                        openedURL_ = p->url;
                        if (openURLHandler()) openURLHandler()(p->url);
                    }
                    handled = true;
                    break;
                case Kind::navigationLink:
                    for (Node* s = p->parent; s; s = s->parent)
                        if (s->navStack && p->linkValue && s->navStack->push(*p->linkValue)) break;
                    handled = true;
                    break;
                case Kind::textField:
                case Kind::secureField:
                case Kind::textEditor:
                    if (p->focusSet) p->focusSet();
                    handled = true;
                    break;
                default:
                    break;
                }
            }
        }
        for (auto& t : p->taps)
            if (t.simultaneous && t.count == count && t.action) {
                t.action();
                handled = true;
            }
    }
    return handled;
}

bool Host::longPress(Node* n, double seconds) {
    if (!n || isDisabled(n)) return false;
    for (Node* p = n; p; p = p->parent)
        for (auto& g : p->longPresses)
            if (seconds >= g.minimumDuration && g.action) {
                g.action();
                return true;
            }
    return false;
}

bool Host::setText(Node* n, const std::string& text) {
    if (!n || isDisabled(n) || !n->textSet) return false;
    if (n->focusSet) n->focusSet();
    n->textSet(text);
    return true;
}

bool Host::submit(Node* n) {
    if (!n || isDisabled(n)) return false;
    for (Node* p = n; p; p = p->parent)
        if (p->onSubmit) {
            p->onSubmit();
            return true;
        }
    return false;
}

bool Host::setToggle(Node* n, bool on) {
    if (!n || isDisabled(n) || !n->boolSet) return false;
    n->boolSet(on);
    return true;
}

bool Host::choose(Node* n, const std::string& label) {
    if (!n || isDisabled(n)) return false;
    for (auto& o : n->options)
        if (o.label == label && o.select) {
            o.select();
            return true;
        }
    std::function<Node*(std::vector<NodePtr>&)> find = [&](std::vector<NodePtr>& items) -> Node* {
        for (auto& i : items) {
            if (i->text == label && (i->kind == Kind::button || i->kind == Kind::label)) return i.get();
            if (auto* f = find(i->menuItems)) return f;
            if (auto* f = find(i->children)) return f;
        }
        return nullptr;
    };
    if (auto* item = find(n->menuItems)) return runButton(item);
    return false;
}

namespace {
Node* findButton(std::vector<NodePtr>& items, const std::string& label) {
    for (auto& i : items) {
        if (i->kind == Kind::button && i->text == label) return i.get();
        if (auto* f = findButton(i->menuItems, label)) return f;
        if (i->kind == Kind::section || i->kind == Kind::group)
            if (auto* f = findButton(i->children, label)) return f;
    }
    return nullptr;
}
} // namespace

bool Host::swipeAction(Node* row, const std::string& label) {
    for (Node* p = row; p; p = p->parent) {
        for (auto* s : {&p->leadingSwipe, &p->trailingSwipe})
            if (*s)
                if (auto* b = findButton((*s)->buttons, label)) return runButton(b);
    }
    return false;
}

bool Host::fullSwipe(Node* row, Edge edge) {
    for (Node* p = row; p; p = p->parent) {
        auto& s = edge == Edge::leading ? p->leadingSwipe : p->trailingSwipe;
        if (!s) continue;
        if (!s->allowsFullSwipe || s->buttons.empty()) return false;
        return runButton(s->buttons.front().get());
    }
    return false;
}

bool Host::contextMenuItem(Node* n, const std::string& label) {
    for (Node* p = n; p; p = p->parent)
        if (!p->contextMenu.empty()) {
            auto* b = findButton(p->contextMenu, label);
            return b && runButton(b);
        }
    return false;
}

bool Host::drag(Node* n, DragValue end, int steps) {
    if (!n || isDisabled(n)) return false;
    double distance = std::hypot(end.translationX, end.translationY);
    bool exclusiveTaken = false, any = false;
    steps = std::max(steps, 1);
    for (Node* p = n; p; p = p->parent) {
        for (auto& g : p->drags) {
            if (!g.simultaneous && exclusiveTaken) continue;
            if (distance < g.minimumDistance) continue;
            for (int s = 1; s <= steps; ++s) {
                DragValue v = end;
                v.translationX = end.translationX * s / steps;
                v.translationY = end.translationY * s / steps;
                if (std::hypot(v.translationX, v.translationY) < g.minimumDistance) continue;
                if (g.onChanged) g.onChanged(v);
            }
            if (g.onEnded) g.onEnded(end);
            any = true;
            if (!g.simultaneous) exclusiveTaken = true;
        }
    }
    return any;
}

bool Host::dragChanged(Node* n, DragValue v) {
    if (!n || isDisabled(n)) return false;
    const double distance = std::hypot(v.translationX, v.translationY);
    bool exclusiveTaken = false, any = false;
    for (Node* p = n; p; p = p->parent) {
        const auto& drags = p->drags;
        for (std::size_t i = 0; i < drags.size(); ++i) {
            const auto& g = drags[i];
            if (!g.simultaneous && exclusiveTaken) continue;
            const auto key = std::make_pair(p->key, i);
            if (!liveDrags_.count(key) && distance < g.minimumDistance) continue;
            liveDrags_.insert(key);
            if (g.onChanged) g.onChanged(v);
            any = true;
            if (!g.simultaneous) exclusiveTaken = true;
        }
    }
    return any;
}

bool Host::dragEnded(Node* n, DragValue end) {
    if (!n) return false;
    bool any = false;
    for (Node* p = n; p; p = p->parent) {
        const auto& drags = p->drags;
        for (std::size_t i = 0; i < drags.size(); ++i) {
            if (!liveDrags_.erase(std::make_pair(p->key, i))) continue;
            if (drags[i].onEnded) drags[i].onEnded(end);
            any = true;
        }
    }
    return any;
}

bool Host::magnify(Node* n, double scale) {
    for (Node* p = n; p; p = p->parent)
        for (auto& g : p->magnifies) {
            if (g.onChanged) g.onChanged(scale);
            if (g.onEnded) g.onEnded(scale);
            return true;
        }
    return false;
}

bool Host::dropText(Node* target, const std::vector<std::string>& items) {
    for (Node* p = target; p; p = p->parent)
        if (p->onDrop) return p->onDrop(items);
    return false;
}

bool Host::dragBegan(Node* source) {
    dragged_.reset();
    for (Node* p = source; p; p = p->parent)
        if (p->dragPayload) {
            // The payload is read now: by the drop, the source may have moved or gone.
            dragged_ = p->dragPayload;
            if (p->onDragBegan) p->onDragBegan();
            return true;
        }
    return false;
}

bool Host::dropDragged(Node* target) {
    if (!dragged_) return false;
    const std::string payload = std::move(*dragged_);
    dragged_.reset();
    return dropText(target, {payload});
}

bool Host::dropEntered(Node* target) {
    for (Node* p = target; p; p = p->parent)
        if (p->onDrop) {
            if (p->onDropEntered) p->onDropEntered();
            return true;
        }
    return false;
}

bool Host::pullToRefresh(Node* n) {
    for (Node* p = n; p; p = p->parent)
        if (p->refresh) {
            std::string path = p->path;
            if (refreshing_.count(path)) return false;  // the indicator is already up
            refreshing_.insert(path);
            spawn(p->refresh, p->owner, [this, path] {
                auto& all = hosts();
                if (std::find(all.begin(), all.end(), this) == all.end()) return;
                refreshing_.erase(path);
                invalidate();
            });
            invalidate();
            return true;
        }
    return false;
}

bool Host::isRefreshing(const Node* n) const {
    for (auto* p = n; p; p = p->parent)
        if (p->refresh) return refreshing_.count(p->path) > 0;
    return false;
}

bool Host::dismissTopLayer() {
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        auto& p = it->presenter->presentations[it->index];
        if (p.interactiveDismissDisabled) return false;
        // The content may forbid the swipe-down itself.
        for (Node* c = it->content.get(); c; c = c->children.size() == 1 ? c->children[0].get() : nullptr) {
            auto* m = c->mod("interactiveDismissDisabled");
            if (m && m->arg("value") == "1") return false;
        }
        if (p.dismiss) p.dismiss();
        return true;
    }
    return false;
}

bool Host::alertButton(const std::string& label) {
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        if (it->style != Presentation::Style::alert && it->style != Presentation::Style::confirmationDialog) continue;
        auto& p = it->presenter->presentations[it->index];
        for (auto& b : p.buttons)
            if (b->text == label) {
                if (b->action) b->action();
                if (p.dismiss) p.dismiss();
                return true;
            }
        return false;
    }
    return false;
}

bool Host::goBack() {
    // The deepest visible stack with something pushed pops one level.
    Node* best = nullptr;
    for (auto* n : visibleNodes())
        if (n->navStack && n->navStack->depth() > 0) best = n;
    if (!best) return false;
    best->navStack->popTo(best->navStack->depth() - 1);
    return true;
}

bool Host::selectTab(const std::string& title) {
    for (auto* n : visibleNodes()) {
        if (!n->tabs) continue;
        for (std::size_t i = 0; i < n->children.size(); ++i) {
            auto* m = n->children[i]->mod("tabItem");
            if (m && m->arg("title") == title) {
                n->tabs->select(i);
                return true;
            }
        }
    }
    return false;
}

bool Host::completePiece(Node* n, const std::vector<std::string>& items) {
    if (!n || !n->piece || !n->piece->complete) return false;
    n->piece->complete(items);
    return true;
}

bool Host::cancelPiece(Node* n) {
    if (!n || !n->piece) return false;
    if (n->piece->cancel) n->piece->cancel();
    return true;
}

void Host::scrollTo(Node* scrollView, double offset) {
    if (!scrollView) return;
    scrollOffsets_[scrollView->path] = std::max(0.0, offset);
    dirty_ = true;
    invalidate();
}

double Host::scrollOffset(const Node* scrollView) const {
    if (!scrollView) return 0;
    auto it = scrollOffsets_.find(scrollView->path);
    return it == scrollOffsets_.end() ? 0 : it->second;
}

void ScrollProxy::scrollTo(const std::string& anchor, Alignment position, std::optional<Animation> animation) const {
    state_->pending = ScrollRequest{anchor, position, animation};
    invalidate();
}

} // namespace zuno::ui
