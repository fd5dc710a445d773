/*
 * Walks a host's node tree and gathers its controls into a JSON array. pageInventoryJson starts
 * Inventory::visit at the root's first child and at each layer's content; visit recurses through
 * modifier views, menus, stacks, tabs, children and row actions, handing down the `where` tag and
 * the hidden flag, and add writes one object per actionable node. Presentation buttons go straight
 * to add, and names come from nameOf, which falls back on visibleTexts.
 */
#include "platform/ui/PageInventory.hpp"

#include <nlohmann/json.hpp>

#include "platform/ui/HtmlEscape.hpp"
#include "platform/ui/HtmlWriter.hpp"
#include "platform/ui/ToolbarItems.hpp"
#include "platform/ui/Views.hpp"

namespace zuno::ui {

namespace {

bool actionable(Kind k) {
    switch (k) {
    case Kind::button:
    case Kind::navigationLink:
    case Kind::textField:
    case Kind::secureField:
    case Kind::textEditor:
    case Kind::toggle:
    case Kind::picker:
    case Kind::menu:
    case Kind::link: return true;
    default: return false;
    }
}

// Compares the recorded argument text, so only exactly "0" counts: an opacity of "0.01" is still
// seen.
bool transparent(const Node& n) {
    for (auto& m : n.mods)
        if (m.kind == ModKind::opacity && m.argv("value") == "0") return true;
    return false;
}

// The texts a person sees in a label, in order.
void visibleTexts(const Node& n0, std::string& out) {
    const Node& n = shownNode(n0);
    if (!n.visible || n.hidden || n.accessibilityHidden || transparent(n)) return;
    // A label stands for the whole subtree, so the texts below it are not added as well.
    if (!n.more().accessibilityLabel.empty()) {
        out += ' ';
        out += n.more().accessibilityLabel;
        return;
    }
    if (n.kind == Kind::text || n.kind == Kind::label) {
        out += ' ';
        out += n.text.view();
        return;
    }
    for (auto& c : n.children) visibleTexts(*c, out);
}

std::string nameOf(const Node& n) {
    if (!n.more().accessibilityLabel.empty()) return n.more().accessibilityLabel;
    switch (n.kind) {
    case Kind::textField:
    case Kind::secureField:
    case Kind::textEditor:
    case Kind::toggle:
    case Kind::picker:
    case Kind::link: return n.text.str();
    default: break;
    }
    if (n.children.empty()) return n.text.str();
    std::string out;
    for (auto& c : n.children) visibleTexts(*c, out);
    // Each text came with a space before it: "Save" and "All" give " Save All", cut to "Save All".
    // An empty string is returned first, since substr(1) on it would throw.
    return out.empty() ? out : out.substr(1);
}

class Inventory {
public:
    nlohmann::json nodes = nlohmann::json::array();

    void visit(const Node& n0, std::string_view where, bool hidden) {
        const Node& n = shownNode(n0);
        // Once set, the flag holds for everything below, whatever the descendants' own flags say.
        hidden = hidden || n.hidden || transparent(n);
        if (actionable(n.kind)) add(n, where, hidden);
        auto& x = n.ext();
        for (auto& m : n.mods)
            if ((m.kind == ModKind::background || m.kind == ModKind::listRowBackground || m.kind == ModKind::overlay ||
                 m.kind == ModKind::header || m.kind == ModKind::footer) &&
                m.view && m.view->visible)
                visit(*m.view, where, hidden);
        // A menu's own children are not walked here; nameOf reads them for its name when it has no
        // label.
        if (n.kind == Kind::menu) {
            for (auto& item : x.menuItems) visit(*item, "menu", hidden);
        } else if (n.kind == Kind::navigationStack) {
            // Only the level topLevel returns is walked, so controls on the other levels are left
            // out; toolbar items come before the content.
            if (const Node* top = topLevel(n)) {
                ToolbarItems items;
                collectToolbarItems(*top, shownNode, items);
                if (showsNavigationBar(n, items)) {
                    for (auto* i : items.leading) visit(*i, where, hidden);
                    for (auto* i : items.trailing) visit(*i, where, hidden);
                }
                visit(*top, where, hidden);
            }
        } else if (n.kind == Kind::tabView) {
            if (const Node* top = topLevel(n)) visit(*top, where, hidden);
        } else if (!(n.kind == Kind::asyncImage && isAllowedImageURL(n.more().url))) {
            for (auto& c : n.children)
                if (c->visible && c->materialized) visit(*c, where, hidden);
        }
        if (x.leadingSwipe)
            for (auto& b : x.leadingSwipe->buttons) visit(*b, "row", hidden);
        if (x.trailingSwipe)
            for (auto& b : x.trailingSwipe->buttons) visit(*b, "row", hidden);
        for (auto& b : x.contextMenu) visit(*b, "row", hidden);
    }

    void add(const Node& n, std::string_view where, bool hidden) {
        nlohmann::json e = {{"k", n.key().str()}, {"kind", kindName(n.kind)}, {"name", nameOf(n)}};
        if (!n.accessibilityId.empty()) e["id"] = std::string(n.accessibilityId);
        if (n.effectiveDisabled) e["disabled"] = true;
        // Hidden wins over the tag: a menu item under a hidden view reports "hidden", not "menu".
        if (hidden) e["where"] = "hidden";
        else if (!where.empty()) e["where"] = std::string(where);
        nodes.push_back(std::move(e));
    }
};

} // namespace

std::string pageInventoryJson(const Host& host) {
    Inventory inv;
    if (host.tree() && !host.tree()->children.empty()) inv.visit(*host.tree()->children[0], {}, false);
    for (auto& l : host.layers()) {
        if (l.content) inv.visit(*l.content, {}, false);
        for (auto& b : l.presenter->ext().presentations[l.index].buttons) inv.add(*b, {}, false);
    }
    // Invalid UTF-8 in a name becomes the replacement character; the default handler would throw.
    return inv.nodes.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace zuno::ui
