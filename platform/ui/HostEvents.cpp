#include "platform/ui/Host.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/foundation/Log.hpp"
#include "platform/ui/HtmlEscape.hpp"

namespace zuno::ui {

namespace {
std::function<void(const std::string&)>& openURLHandler() {
    static std::function<void(const std::string&)> f;
    return f;
}
} // namespace

void setOpenURLHandler(std::function<void(const std::string&)> f) { openURLHandler() = std::move(f); }

void dispatchOpenURL(const std::string& url) {
    if (openURLHandler()) openURLHandler()(url);
}

bool Host::isDisabled(const Node* n) const {
    for (auto* p = n; p; p = p->parent)
        if (p->disabled || !p->hitTesting) return true;
    return false;
}

bool Host::runButton(Node* b) {
    if (!b || isDisabled(b)) return false;
    if (b->ext().action) b->ext().action();
    return true;
}

bool Host::tap(Node* n, int count, std::optional<TapLocation> at) {
    if (!n || isDisabled(n)) return false;
    shownContextMenu_.reset();  // a tap anywhere closes an open context menu
    bool handled = false;
    // The innermost tap target takes the tap; simultaneous tap gestures of ancestors also see it.
    for (Node* p = n; p; p = p->parent) {
        if (!handled) {
            for (auto& t : p->ext().taps)
                if (!t.simultaneous && t.count == count && t.runs()) {
                    t.run(at);
                    handled = true;
                    break;
                }
            if (!handled && count == 1) {
                switch (p->kind) {
                case Kind::button:
                    handled = runButton(p);
                    break;
                case Kind::toggle:
                    if (p->ext().boolGet && p->ext().boolSet) p->ext().boolSet(!(*p->ext().boolGet)());
                    handled = true;
                    break;
                case Kind::link:
                    if (const auto& url = p->more().url; isAllowedLinkURL(url)) {
                        openedURL_ = url;
                        if (openURLHandler()) openURLHandler()(url);
                    }
                    handled = true;
                    break;
                case Kind::navigationLink:
                    for (Node* s = p->parent; s; s = s->parent)
                        if (s->ext().navStack && p->ext().linkValue && s->ext().navStack->push(*p->ext().linkValue)) break;
                    handled = true;
                    break;
                case Kind::textField:
                case Kind::secureField:
                case Kind::textEditor:
                    if (p->ext().focusSet) p->ext().focusSet();
                    handled = true;
                    break;
                default:
                    break;
                }
            }
        }
        for (auto& t : p->ext().taps)
            if (t.simultaneous && t.count == count && t.runs()) {
                t.run(at);
                handled = true;
            }
    }
    return handled;
}

bool Host::longPress(Node* n, double seconds) {
    if (!n || isDisabled(n)) return false;
    for (Node* p = n; p; p = p->parent) {
        for (auto& g : p->ext().longPresses)
            if (seconds >= g.minimumDuration && g.action) {
                g.action();
                return true;
            }
        // A context menu opens on a long press anywhere on what it is attached to, as on a phone.
        if (!p->ext().contextMenu.empty()) {
            if (seconds < contextMenuHold) return false;
            shownContextMenu_ = p->identity;
            return true;
        }
    }
    return false;
}

bool Host::longPressEnded(Node* n) {
    for (Node* p = n; p; p = p->parent)
        for (auto& g : p->ext().longPresses)
            if (g.onEnded) {
                g.onEnded();
                return true;
            }
    return false;
}

bool Host::setText(Node* n, const std::string& text) {
    if (!n || isDisabled(n) || !n->ext().textSet) return false;
    if (n->ext().focusSet) n->ext().focusSet();
    n->ext().textSet(text);
    return true;
}

bool Host::submit(Node* n) {
    if (!n || isDisabled(n)) return false;
    for (Node* p = n; p; p = p->parent)
        if (p->ext().onSubmit) {
            p->ext().onSubmit();
            return true;
        }
    return false;
}

bool Host::setToggle(Node* n, bool on) {
    if (!n || isDisabled(n) || !n->ext().boolSet) return false;
    n->ext().boolSet(on);
    return true;
}

bool Host::choose(Node* n, const std::string& label) {
    if (!n || isDisabled(n)) return false;
    for (auto& o : n->more().options)
        if (o.label == label && o.select) {
            o.select();
            return true;
        }
    std::function<Node*(std::span<const NodePtr>)> find = [&](std::span<const NodePtr> items) -> Node* {
        for (auto& i : items) {
            if (i->text == label && (i->kind == Kind::button || i->kind == Kind::label)) return i.get();
            if (auto* f = find(i->ext().menuItems)) return f;
            if (auto* f = find(i->children)) return f;
        }
        return nullptr;
    };
    if (auto* item = find(n->ext().menuItems)) return runButton(item);
    return false;
}

namespace {
Node* findButton(std::span<const NodePtr> items, const std::string& label) {
    for (auto& i : items) {
        if (i->kind == Kind::button && i->text == label) return i.get();
        if (auto* f = findButton(i->ext().menuItems, label)) return f;
        if (i->kind == Kind::section || i->kind == Kind::group)
            if (auto* f = findButton(i->children, label)) return f;
    }
    return nullptr;
}
} // namespace

bool Host::swipeAction(Node* row, const std::string& label) {
    for (Node* p = row; p; p = p->parent) {
        for (auto* s : {&p->ext().leadingSwipe, &p->ext().trailingSwipe})
            if (*s)
                if (auto* b = findButton((*s)->buttons, label)) return runButton(b);
    }
    return false;
}

bool Host::fullSwipe(Node* row, Edge edge) {
    for (Node* p = row; p; p = p->parent) {
        auto& s = edge == Edge::leading ? p->ext().leadingSwipe : p->ext().trailingSwipe;
        if (!s) continue;
        if (!s->allowsFullSwipe || s->buttons.empty()) return false;
        return runButton(s->buttons.front().get());
    }
    return false;
}

bool Host::contextMenuItem(Node* n, const std::string& label) {
    shownContextMenu_.reset();
    for (Node* p = n; p; p = p->parent)
        if (!p->ext().contextMenu.empty()) {
            auto* b = findButton(p->ext().contextMenu, label);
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
        for (auto& g : p->ext().drags) {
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

bool Host::magnify(Node* n, double scale) { return magnifyChanged(n, scale) && magnifyEnded(n, scale); }

bool Host::magnifyChanged(Node* n, double scale) {
    if (!n || isDisabled(n)) return false;
    for (Node* p = n; p; p = p->parent)
        for (auto& g : p->ext().magnifies) {
            if (g.onChanged) g.onChanged(scale);
            return true;
        }
    return false;
}

bool Host::magnifyEnded(Node* n, double scale) {
    for (Node* p = n; p; p = p->parent)
        for (auto& g : p->ext().magnifies) {
            if (g.onEnded) g.onEnded(scale);
            return true;
        }
    return false;
}

bool Host::dropText(Node* target, const std::vector<std::string>& items) {
    for (Node* p = target; p; p = p->parent)
        if (p->ext().onDrop) return p->ext().onDrop(items);
    return false;
}

bool Host::dragChanged(Node* n, DragValue v) {
    if (!n || isDisabled(n)) return false;
    const double distance = std::hypot(v.translationX, v.translationY);
    bool exclusiveTaken = false, any = false;
    for (Node* p = n; p; p = p->parent) {
        const auto& drags = p->ext().drags;
        for (std::size_t i = 0; i < drags.size(); ++i) {
            const auto& g = drags[i];
            if (!g.simultaneous && exclusiveTaken) continue;
            const auto key = std::make_pair(p->key().str(), i);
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
        const auto& drags = p->ext().drags;
        for (std::size_t i = 0; i < drags.size(); ++i) {
            if (!liveDrags_.erase(std::make_pair(p->key().str(), i))) continue;
            if (drags[i].onEnded) drags[i].onEnded(end);
            any = true;
        }
    }
    return any;
}

bool Host::dragBegan(Node* source) {
    dragged_.reset();
    for (Node* p = source; p; p = p->parent)
        if (p->ext().dragPayload) {
            // The payload is read now: by the drop, the source may have moved or gone.
            dragged_ = p->ext().dragPayload;
            if (p->ext().onDragBegan) p->ext().onDragBegan();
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
        if (p->ext().onDrop) {
            if (p->ext().onDropEntered) p->ext().onDropEntered();
            return true;
        }
    return false;
}

bool Host::pullToRefresh(Node* n) {
    for (Node* p = n; p; p = p->parent)
        if (p->ext().refresh) {
            auto id = p->identity;
            if (refreshing_.count(id)) return false;  // the indicator is already up
            refreshing_.insert(id);
            redrawSoon();
            spawn(p->ext().refresh, p->owner.lock(), [this, id] {
                auto all = Host::mounted();
                if (std::find(all.begin(), all.end(), this) == all.end()) return;
                refreshing_.erase(id);
                // The node that showed the indicator may be gone; the pass finds it if not.
                markDirty();
                requestRedraw(this);
            });
            return true;
        }
    return false;
}

bool Host::isRefreshing(const Node* n) const {
    for (auto* p = n; p; p = p->parent)
        if (p->ext().refresh) return refreshing_.count(p->identity) > 0;
    return false;
}

bool Host::dismissTopLayer() {
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        auto& p = it->presenter->ext().presentations[it->index];
        if (p.interactiveDismissDisabled) return false;
        // The content may forbid the swipe-down itself.
        for (Node* c = it->content.get(); c; c = c->children.size() == 1 ? c->children[0].get() : nullptr) {
            auto* m = c->mod(ModKind::interactiveDismissDisabled);
            if (m && m->arg("value") == "1") return false;
        }
        if (p.dismiss) p.dismiss();
        return true;
    }
    return false;
}

bool Host::alertButton(std::string_view label) {
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        if (it->style != Presentation::Style::alert && it->style != Presentation::Style::confirmationDialog) continue;
        auto& p = it->presenter->ext().presentations[it->index];
        for (auto& b : p.buttons)
            if (b->text == label) {
                if (b->ext().action) b->ext().action();
                if (p.dismiss) p.dismiss();
                return true;
            }
        return false;
    }
    return false;
}

namespace {

// What the top level of a stack says about the edge swipe: whether it hides the back button
// (which, as on the platform, turns the swipe off) and whether it turns the swipe on again.
struct BackSwipeMarks {
    bool backHidden = false;
    bool popEnabled = false;
};

void scanBackSwipe(const Node& n, int depth, BackSwipeMarks& marks) {
    if (depth > 10) return;
    if (n.mod(ModKind::navigationBarHidden) || n.mod(ModKind::navigationBarBackButtonHidden)) marks.backHidden = true;
    if (n.mod(kInteractivePopMarker)) marks.popEnabled = true;
    for (auto& m : n.mods)
        if (m.view) scanBackSwipe(*m.view, depth + 1, marks);
    for (auto& c : n.children) scanBackSwipe(*c, depth + 1, marks);
}

} // namespace

Node* Host::poppableStack() const {
    // The deepest visible stack with something pushed.
    Node* best = nullptr;
    for (auto* n : visibleNodes())
        if (n->ext().navStack && n->ext().navStack->depth() > 0) best = n;
    return best;
}

bool Host::goBack() {
    Node* best = poppableStack();
    if (!best) return false;
    best->ext().navStack->popTo(best->ext().navStack->depth() - 1);
    return true;
}

bool Host::swipeBack() {
    Node* best = poppableStack();
    if (!best || best->children.empty()) return false;
    BackSwipeMarks marks;
    scanBackSwipe(*best->children.back(), 0, marks);
    if (marks.backHidden && !marks.popEnabled) return false;
    return goBack();
}

bool Host::selectTab(const std::string& title) {
    for (auto* n : visibleNodes()) {
        if (!n->ext().tabs) continue;
        for (std::size_t i = 0; i < n->children.size(); ++i) {
            auto* m = n->children[i]->mod(ModKind::tabItem);
            if (m && m->arg("title") == title) {
                n->ext().tabs->select(i);
                return true;
            }
        }
    }
    return false;
}

bool Host::completePiece(Node* n, const std::vector<std::string>& items) {
    auto* piece = n ? n->more().piece.get() : nullptr;
    if (!piece || !piece->complete) return false;
    piece->complete(items);
    return true;
}

bool Host::cancelPiece(Node* n) {
    auto* piece = n ? n->more().piece.get() : nullptr;
    if (!piece) return false;
    if (piece->cancel) piece->cancel();
    return true;
}

void Host::scrollTo(Node* scrollView, double offset, const Node* topRow, double intoRow) {
    if (!scrollView) return;
    offset = std::max(0.0, offset);
    // The page's rows measure otherwise than the model's: its offset would show other rows.
    // A component row is named by the element of what it shows.
    if (topRow)
        if (auto it = rowPlaces_.find(placedAs(*topRow).identity); it != rowPlaces_.end())
            offset = it->second.first + std::clamp(intoRow, 0.0, 1.0) * it->second.second;
    scrollOffsets_[scrollView->identity] = offset;
    redrawSoon();
}

double Host::scrollOffset(const Node* scrollView) const {
    if (!scrollView) return 0;
    auto it = scrollOffsets_.find(scrollView->identity);
    return it == scrollOffsets_.end() ? 0 : it->second;
}

void ScrollProxy::scrollTo(const std::string& anchor, Alignment position, std::optional<Animation> animation) const {
    state_->pending = ScrollRequest{anchor, position, animation};
    state_->seeking = false;
    // The host that shows the scroll view carries the request out on its next pass.
    requestRedraw(nullptr);
}

} // namespace zuno::ui
