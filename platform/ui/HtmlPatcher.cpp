#include "platform/ui/HtmlPatcher.hpp"

#include <algorithm>
#include <unordered_map>

#include "platform/ui/HtmlEscape.hpp"
#include "platform/ui/ServedImage.hpp"

namespace zuno::ui {

namespace {

bool sameLayerKind(const PresentedLayer& a, const PresentedLayer& b) {
    return a.style == b.style && a.index == b.index && a.presenter->key() == b.presenter->key();
}

// The address the element of a picture from bytes or a file loads it from; empty for none.
std::string_view pictureAddress(const NodeExtras& x) { return x.servedImage ? std::string_view(x.servedImage->url()) : std::string_view(); }

} // namespace

HtmlPatcher::HtmlPatcher(const Host& host, bool appearanceChanged)
    : host_(host), pass_(host.pass()), appearanceChanged_(appearanceChanged) {
    writer_.startScheme(host.config().colorScheme);
}

std::vector<std::vector<HtmlPatcher::Child>>& HtmlPatcher::scratchPool() {
    thread_local std::vector<std::vector<Child>> pool;
    return pool;
}

HtmlPatcher::Scratch::Scratch() {
    auto& pool = scratchPool();
    if (pool.empty()) return;
    list_ = std::move(pool.back());
    pool.pop_back();
}

HtmlPatcher::Scratch::~Scratch() {
    if (list_.capacity() == 0) return;
    list_.clear();
    scratchPool().push_back(std::move(list_));
}

const Node& HtmlPatcher::shown(const Node& n, bool old) const {
    const Node* p = &n;
    while (p->kind == Kind::component && p->children.size() == 1) {
        auto& x = p->ext();
        // A kept slot whose body ran again in this render showed its replaced body before.
        p = old && x.replacedPass == pass_ && x.replacedBody ? x.replacedBody.get() : p->children[0].get();
    }
    return *p;
}

const NodeList& HtmlPatcher::kids(const Node& n, bool old) const {
    if (old && n.hasDetails()) {
        auto& d = n.more();
        if (d.drawnBeforePass == pass_ && d.rows) return d.drawnBefore;
    }
    return n.children;
}

void HtmlPatcher::rootChildren(bool old, std::vector<Child>& out) const {
    const NodePtr& top = old ? host_.previousTree() : host_.tree();
    if (top && !top->children.empty()) {
        auto& body = shown(*top->children[0], old);
        out.push_back(Child{Child::Type::node, &body, body.key().str()});
    }
    for (auto& l : old ? host_.previousLayers() : host_.layers()) {
        Child c{Child::Type::layer};
        HtmlWriter::layerKey(c.key, l);
        c.layer = &l;
        out.push_back(std::move(c));
    }
}

void HtmlPatcher::children(const Node& n, bool old, std::vector<Child>& out) const {
    auto& x = n.ext();
    auto add = [&](Child::Type type, const Node& node, std::string key) { out.push_back(Child{type, &node, std::move(key)}); };
    if (n.kind == Kind::textField || n.kind == Kind::secureField || n.kind == Kind::textEditor) {
        // Fields hold no elements (a single-line one not even its row actions).
        if (n.kind != Kind::textEditor && !(n.mod(ModKind::axis) && n.mod(ModKind::axis)->argv("value") == "vertical")) return;
    }
    bool leaf = n.kind == Kind::text || n.kind == Kind::textField || n.kind == Kind::secureField ||
                n.kind == Kind::textEditor || n.kind == Kind::toggle || n.kind == Kind::picker || n.kind == Kind::label ||
                n.kind == Kind::progress || n.kind == Kind::link || n.kind == Kind::image ||
                (n.kind == Kind::asyncImage && isAllowedImageURL(n.more().url));
    for (auto& m : n.mods)
        if ((m.kind == ModKind::background || m.kind == ModKind::listRowBackground) && m.view && m.view->visible) {
            auto& s = shown(*m.view, old);
            add(Child::Type::background, s, s.key().str());
        }
    const Node* footer = nullptr;
    if (n.kind == Kind::section) {
        if (const Node* h = sectionPart(n, ModKind::header)) {
            auto& s = shown(*h, old);
            add(Child::Type::header, s, s.key().str());
        }
        footer = sectionPart(n, ModKind::footer);
    }
    if (!leaf) {
        if (n.kind == Kind::navigationStack) {
            if (const Node* top = topLevel(n)) {
                if (showsNavigationBar(n, toolbarItems(*top, old))) add(Child::Type::navBar, n, n.key().str() + "bar");
                auto& s = shown(*top, old);
                add(Child::Type::node, s, s.key().str());
            }
        } else if (n.kind == Kind::tabView) {
            const Node* sel = nullptr;
            for (auto& c : n.children)
                if (c->visible) sel = c.get();
            if (sel) {
                auto& s = shown(*sel, old);
                add(Child::Type::node, s, s.key().str());
            }
            if (!x.shown.tabBarHidden) add(Child::Type::tabBar, n, n.key().str() + "tabs");
        } else if (n.kind == Kind::menu) {
            add(Child::Type::menuItems, n, n.key().str() + "i");
        } else {
            for (auto& c : kids(n, old)) {
                // A kept child that shows differently now was shown as it was before.
                bool before = old && c->pass == pass_ && c->changedPass == pass_;
                bool visible = before ? c->wasVisible : c->visible;
                bool materialized = before ? c->wasMaterialized : c->materialized;
                if (!visible && materialized && !inItems_) continue;
                if (!materialized) {
                    add(Child::Type::placeholder, *c, c->key().str());
                    continue;
                }
                auto& s = shown(*c, old);
                add(Child::Type::node, s, s.key().str());
            }
        }
    }
    if (footer) {
        auto& s = shown(*footer, old);
        add(Child::Type::footer, s, s.key().str());
    }
    for (auto& m : n.mods)
        if (m.kind == ModKind::overlay && m.view && m.view->visible) {
            auto& s = shown(*m.view, old);
            add(Child::Type::overlay, s, s.key().str());
        }
    for (auto suffix : {std::string_view("sl"), std::string_view("st"), std::string_view("cm")}) {
        bool has = suffix == "sl" ? bool(x.leadingSwipe) : suffix == "st" ? bool(x.trailingSwipe) : !x.contextMenu.empty();
        if (!has) continue;
        Child c{Child::Type::rowActions, &n, n.key().str() + std::string(suffix)};
        c.suffix = suffix;
        out.push_back(std::move(c));
    }
}

ToolbarItems HtmlPatcher::toolbarItems(const Node& level, bool old) const {
    ToolbarItems items;
    collectToolbarItems(level, [this, old](const Node& n) -> const Node& { return shown(n, old); }, items);
    return items;
}

bool HtmlPatcher::sameMods(const ModList& a, const ModList& b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto& x = a[i];
        auto& y = b[i];
        if (x.kind != y.kind || x.name() != y.name() || x.args != y.args || x.colors != y.colors) return false;
        if (bool(x.view) != bool(y.view)) return false;
        if (x.view && !sameTree(*x.view, *y.view)) return false;
    }
    return true;
}

// Everything a node's own element shows: its tag, attributes, style and text, and the parts
// written inside it that are not keyed elements of their own.
bool HtmlPatcher::sameOwn(const Node& a, const Node& b) const {
    const NodeDetails &ad = a.more(), &bd = b.more();
    if (a.kind != b.kind || a.key() != b.key() || a.text != b.text || a.symbol != b.symbol || ad.url != bd.url) return false;
    if (!(ad.runs == bd.runs)) return false;
    if (a.accessibilityId != b.accessibilityId || ad.accessibilityLabel != bd.accessibilityLabel ||
        a.accessibilityHidden != b.accessibilityHidden || a.anchor() != b.anchor() || a.role != b.role)
        return false;
    if (a.effectiveDisabled != b.effectiveDisabled || a.hidden != b.hidden || a.hitTesting != b.hitTesting ||
        a.horizontal != b.horizontal || ad.progressValue != bd.progressValue || a.rowHeight != b.rowHeight ||
        a.children.empty() != b.children.empty())
        return false;
    if (ad.options.size() != bd.options.size()) return false;
    for (std::size_t i = 0; i < ad.options.size(); ++i)
        if (ad.options[i].label != bd.options[i].label || ad.options[i].selected != bd.options[i].selected) return false;
    if (!sameMods(a.mods, b.mods)) return false;
    auto& x = a.ext();
    auto& y = b.ext();
    if (bool(x.refresh) != bool(y.refresh) || x.contextMenu.empty() != y.contextMenu.empty() ||
        bool(x.leadingSwipe) != bool(y.leadingSwipe) || bool(x.trailingSwipe) != bool(y.trailingSwipe) ||
        x.taps.empty() != y.taps.empty() || x.longPresses.empty() != y.longPresses.empty() || x.drags.empty() != y.drags.empty())
        return false;
    if (x.shown.text != y.shown.text || x.shown.on != y.shown.on || x.shown.focused != y.shown.focused ||
        x.shown.refreshing != y.shown.refreshing)
        return false;
    // Another picture in the same place (a fetched photo after its blurred preview) is another address.
    if (a.kind == Kind::image && pictureAddress(x) != pictureAddress(y)) return false;
    // A menu's label is written into its summary.
    if (a.kind == Kind::menu && !a.children.empty() && !sameTree(shown(*a.children[0], true), shown(*b.children[0], false)))
        return false;
    return true;
}

bool HtmlPatcher::sameNodes(const std::vector<NodePtr>& a, const std::vector<NodePtr>& b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameTree(shown(*a[i], true), shown(*b[i], false))) return false;
    return true;
}

bool HtmlPatcher::sameTree(const Node& a, const Node& b) const {
    if (&a == &b) return b.changedPass != pass_ && b.changedBelowPass != pass_;
    if (!sameOwn(a, b)) return false;
    Scratch ca, cb;
    children(a, true, *ca);
    children(b, false, *cb);
    return sameLists(*ca, *cb);
}

bool HtmlPatcher::sameLists(const std::vector<Child>& a, const std::vector<Child>& b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || !sameChild(a[i], b[i])) return false;
    return true;
}

bool HtmlPatcher::sameChild(const Child& a, const Child& b) const {
    if (a.type != b.type) return false;
    switch (a.type) {
    case Child::Type::node:
    case Child::Type::background:
    case Child::Type::overlay:
    case Child::Type::header:
    case Child::Type::footer: return sameTree(*a.node, *b.node);
    case Child::Type::placeholder: return a.node->rowHeight == b.node->rowHeight;
    case Child::Type::navBar: {
        auto& x = a.node->ext().shown;
        auto& y = b.node->ext().shown;
        if ((x.navDepth > 0) != (y.navDepth > 0) || x.navTitle != y.navTitle) return false;
        const Node* topA = topLevel(*a.node);
        const Node* topB = topLevel(*b.node);
        if (!topA || !topB) return !topA && !topB;
        const ToolbarItems ia = toolbarItems(*topA, true), ib = toolbarItems(*topB, false);
        auto same = [&](const std::vector<const Node*>& p, const std::vector<const Node*>& q) {
            if (p.size() != q.size()) return false;
            for (std::size_t i = 0; i < p.size(); ++i)
                if (p[i]->key() != q[i]->key() || !sameTree(*p[i], *q[i])) return false;
            return true;
        };
        return same(ia.leading, ib.leading) && same(ia.trailing, ib.trailing);
    }
    case Child::Type::tabBar: {
        auto& x = *a.node;
        auto& y = *b.node;
        if (&x == &y) return true;  // kept: a change would have been noted on the tab view
        if (x.children.size() != y.children.size()) return false;
        if (x.ext().shown.selectedTab != y.ext().shown.selectedTab) return false;
        for (std::size_t i = 0; i < x.children.size(); ++i) {
            auto* ia = x.children[i]->mod(ModKind::tabItem);
            auto* ib = y.children[i]->mod(ModKind::tabItem);
            auto* ba = x.children[i]->mod(ModKind::badge);
            auto* bb = y.children[i]->mod(ModKind::badge);
            if (bool(ia) != bool(ib) || (ia && ia->args != ib->args)) return false;
            if (bool(ba) != bool(bb) || (ba && ba->args != bb->args)) return false;
        }
        return true;
    }
    case Child::Type::menuItems:
    case Child::Type::rowActions: {
        ++inItems_;
        const bool same = sameNodes(itemsOf(a), itemsOf(b));
        --inItems_;
        return same;
    }
    case Child::Type::item: return sameTree(*a.node, *b.node);
    case Child::Type::layer: return sameLayerOwn(*a.layer, *b.layer);
    }
    return false;
}

const std::vector<NodePtr>& HtmlPatcher::itemsOf(const Child& c) {
    auto& x = c.node->ext();
    if (c.type == Child::Type::menuItems) return x.menuItems;
    if (c.suffix == "sl") return x.leadingSwipe->buttons;
    if (c.suffix == "st") return x.trailingSwipe->buttons;
    return x.contextMenu;
}

bool HtmlPatcher::sameLayerOwn(const PresentedLayer& a, const PresentedLayer& b) const {
    if (!sameLayerKind(a, b) || bool(a.content) != bool(b.content)) return false;
    auto& p = a.presenter->ext().presentations[a.index];
    auto& q = b.presenter->ext().presentations[b.index];
    if (p.title != q.title || p.message != q.message || p.dragIndicator != q.dragIndicator ||
        p.interactiveDismissDisabled != q.interactiveDismissDisabled || p.buttons.size() != q.buttons.size())
        return false;
    for (std::size_t i = 0; i < p.buttons.size(); ++i)
        if (p.buttons[i]->key() != q.buttons[i]->key() || p.buttons[i]->text != q.buttons[i]->text ||
            p.buttons[i]->role != q.buttons[i]->role)
            return false;
    return true;
}

HtmlPatcher::Markup HtmlPatcher::write(const Child& c) {
    Markup m{static_cast<std::uint32_t>(html_.size()), 0};
    switch (c.type) {
    case Child::Type::node: writer_.node(*c.node); break;
    case Child::Type::background:
    case Child::Type::overlay:
    case Child::Type::header:
    case Child::Type::footer:
        html_ += c.type == Child::Type::background ? "<div class=\"bgv\">"
                 : c.type == Child::Type::overlay  ? "<div class=\"ovl\">"
                 : c.type == Child::Type::header   ? "<div class=\"sech\">"
                                                   : "<div class=\"secf\">";
        writer_.node(*c.node);
        html_ += "</div>";
        break;
    case Child::Type::placeholder: {
        // Written by the parent's writer; reproduce the same bytes through a one-row parent.
        html_ += "<div data-k=\"";
        html_ += c.node->key().view();
        html_ += "\" class=\"lazy\" data-row=\"1\"";
        if (c.node->rowHeight > 0) {
            html_ += " style=\"height:";
            html_ += std::to_string(static_cast<int>(c.node->rowHeight));
            html_ += "px\"";
        }
        html_ += "></div>";
        break;
    }
    case Child::Type::navBar: writer_.navigationBar(*c.node); break;
    case Child::Type::tabBar: writer_.tabBar(*c.node); break;
    case Child::Type::menuItems: writer_.menuItems(*c.node); break;
    case Child::Type::rowActions: writer_.rowActions(*c.node, c.suffix); break;
    case Child::Type::item: writer_.actionItem(*c.node); break;
    case Child::Type::layer: writer_.layer(*c.layer); break;
    }
    m.size = static_cast<std::uint32_t>(html_.size()) - m.start;
    return m;
}

void HtmlPatcher::replace(const Child& c) {
    Op op;
    op.op = HtmlPatch::Op::replace;
    op.key = c.key;
    op.html = write(c);
    ops_.push_back(std::move(op));
}

void HtmlPatcher::run() {
    if (!host_.previousTree() || appearanceChanged_) {
        // Nothing to compare with: the page is sent whole.
        whole_ = true;
        return;
    }
    Scratch before, now;
    rootChildren(true, *before);
    rootChildren(false, *now);
    diffLists("app", *before, *now);
}

void HtmlPatcher::diffNode(const Child& ca, const Child& cb) {
    const Node& a = *ca.node;
    const Node& b = *cb.node;
    if (&a == &b) {
        // Kept by the render: as it was, unless the host noted a change at or below it.
        if (b.changedPass == pass_) {
            replace(cb);
            return;
        }
        if (b.changedBelowPass != pass_) return;
    } else if (!sameOwn(a, b)) {
        replace(cb);
        return;
    }
    if (diffKeptChildren(a, b)) return;
    Scratch la, lb;
    children(a, true, *la);
    children(b, false, *lb);
    diffLists(b.key().str(), *la, *lb);
}

bool HtmlPatcher::diffKeptChildren(const Node& a, const Node& b) {
    // A plain container whose children sit where they sat: most are the nodes the render kept,
    // as they were, and need no look; the others are compared where they stand. Anything else
    // (a child shown differently, one come or gone, a component) takes the general way.
    auto plainContainer = [](const Node& n) {
        switch (n.kind) {
        case Kind::vstack: case Kind::hstack: case Kind::zstack: case Kind::group:
        case Kind::scrollView: case Kind::lazyVStack: case Kind::lazyVGrid: case Kind::list:
            return !n.modViews && !n.hasExtras();
        default: return false;
        }
    };
    const NodeList& before = kids(a, true);
    if (inItems_ || a.kind != b.kind || !plainContainer(a) || !plainContainer(b) || before.size() != b.children.size())
        return false;
    const std::size_t count = b.children.size();
    std::size_t differing = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Node* x = before[i].get();
        const Node* y = b.children[i].get();
        if (y->kind == Kind::component || x->kind == Kind::component) return false;
        if (x == y) {
            if (y->changedPass == pass_ || y->changedBelowPass == pass_) return false;
            continue;
        }
        // Redrawn in the same place: compared as the general way would, when both show.
        if (x->identity != y->identity || !x->visible || !y->visible || !x->materialized || !y->materialized) return false;
        ++differing;
    }
    if (differing == 0) return true;
    for (std::size_t i = 0; i < count; ++i) {
        const Node* x = before[i].get();
        const Node* y = b.children[i].get();
        if (x == y) continue;
        const std::string key = y->key().str();
        diffNode(Child{Child::Type::node, x, key}, Child{Child::Type::node, y, key});
    }
    return true;
}

void HtmlPatcher::diffLists(const std::string& parentKey, const std::vector<Child>& a, const std::vector<Child>& b) {
    // The keys both lists hold at their start and at their end stand where they stood: only those
    // between are looked up (none in the list before, for a new message).
    std::size_t head = 0, tail = 0;
    const std::size_t shorter = std::min(a.size(), b.size());
    while (head < shorter && a[head].key == b[head].key) ++head;
    while (tail < shorter - head && a[a.size() - 1 - tail].key == b[b.size() - 1 - tail].key) ++tail;
    const std::size_t aEnd = a.size() - tail, bEnd = b.size() - tail;
    if (head == aEnd && head == bEnd) {
        for (std::size_t i = 0; i < a.size(); ++i) diffChild(a[i], b[i]);
        return;
    }
    std::unordered_map<std::string_view, const Child*> before;
    before.reserve(aEnd - head);
    for (std::size_t i = head; i < aEnd; ++i) before.emplace(a[i].key, &a[i]);
    std::unordered_map<std::string_view, const Child*> after;
    after.reserve(bEnd - head);
    for (std::size_t i = head; i < bEnd; ++i) after.emplace(b[i].key, &b[i]);
    // The children both lists hold, and whether they keep their order.
    std::vector<std::pair<const Child*, const Child*>> kept;
    kept.reserve(head + tail);
    for (std::size_t i = 0; i < head; ++i) kept.emplace_back(&a[i], &b[i]);
    std::size_t cursor = head;
    bool inOrder = true;
    for (std::size_t i = head; i < bEnd; ++i) {
        auto it = before.find(b[i].key);
        if (it == before.end()) continue;
        std::size_t at = static_cast<std::size_t>(it->second - a.data());
        if (at < cursor) inOrder = false;
        cursor = at;
        kept.emplace_back(it->second, &b[i]);
    }
    for (std::size_t i = 0; i < tail; ++i) kept.emplace_back(&a[aEnd + i], &b[bEnd + i]);
    Op op;
    op.key = parentKey;
    if (inOrder) {
        // Usually a few rows come or go: say which, not the whole order.
        op.op = HtmlPatch::Op::edit;
        for (std::size_t i = head; i < aEnd; ++i)
            if (!after.count(a[i].key)) op.removed.push_back(a[i].key);
        for (std::size_t i = bEnd; i-- > head;) {
            if (before.count(b[i].key)) continue;
            std::string next = i + 1 < b.size() ? b[i + 1].key : std::string();
            op.inserted.push_back({b[i].key, std::move(next), write(b[i])});
        }
    } else {
        op.op = HtmlPatch::Op::children;
        op.order.reserve(b.size());
        for (std::size_t i = 0; i < b.size(); ++i) {
            op.order.push_back(b[i].key);
            if (i >= head && i < bEnd && !before.count(b[i].key)) op.added.emplace_back(b[i].key, write(b[i]));
        }
    }
    ops_.push_back(std::move(op));
    for (auto& [x, y] : kept) diffChild(*x, *y);
}

void HtmlPatcher::diffChild(const Child& a, const Child& b) {
    if (a.type != b.type) {
        replace(b);
        return;
    }
    switch (a.type) {
    case Child::Type::node:
    case Child::Type::background:
    case Child::Type::overlay:
    case Child::Type::header:
    case Child::Type::footer: diffNode(a, b); return;
    case Child::Type::layer: diffLayer(*a.layer, *b.layer); return;
    case Child::Type::menuItems:
    case Child::Type::rowActions: diffItems(a, b); return;
    default:
        if (!sameChild(a, b)) replace(b);
        return;
    }
}

void HtmlPatcher::diffItems(const Child& a, const Child& b) {
    const auto& was = itemsOf(a);
    const auto& now = itemsOf(b);
    ++inItems_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{inItems_};
    bool sameKeys = was.size() == now.size();
    for (std::size_t i = 0; sameKeys && i < now.size(); ++i) sameKeys = shown(*was[i], true).key() == shown(*now[i], false).key();
    if (!sameKeys) {
        replace(b);
        return;
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        const Node& x = shown(*was[i], true);
        const Node& y = shown(*now[i], false);
        if (!sameTree(x, y)) replace(Child{Child::Type::item, &y, y.key().str()});
    }
}

void HtmlPatcher::diffLayer(const PresentedLayer& a, const PresentedLayer& b) {
    if (!sameLayerOwn(a, b)) {
        Child c{Child::Type::layer};
        HtmlWriter::layerKey(c.key, b);
        c.layer = &b;
        replace(c);
        return;
    }
    if (!a.content) return;
    auto& x = shown(*a.content, true);
    auto& y = shown(*b.content, false);
    if (x.key() != y.key()) {
        // The panel holds one element: swap it.
        Op op;
        op.op = HtmlPatch::Op::edit;
        HtmlWriter::layerKey(op.key, b);
        op.key += 'p';
        op.removed.push_back(x.key().str());
        op.inserted.push_back({y.key().str(), {}, write(Child{Child::Type::node, &y, y.key().str()})});
        ops_.push_back(std::move(op));
        return;
    }
    diffNode(Child{Child::Type::node, &x, x.key().str()}, Child{Child::Type::node, &y, y.key().str()});
}

} // namespace zuno::ui
