/*
 * Writes a node tree as text with one recursion: a line for the node, then the views its modifiers
 * carry, then its children, two spaces deeper per level. A whole screen and a single subtree share
 * it, and the host pointer tells them apart. With a host, invisible children are skipped and the
 * refresh state is looked up; without one, invisible children are written too.
 */
#include "platform/ui/TextDump.hpp"

namespace zuno::ui {

namespace {

void line(std::string& out, const Node& n, int depth, const Host* host) {
    // A component with one child gives its place to that child at the same depth, so its own id,
    // flags and modifiers do not appear. With no child or several it gets a line of its own.
    if (n.kind == Kind::component && n.children.size() == 1) {
        // Components show as their content.
        line(out, *n.children[0], depth, host);
        return;
    }
    if (n.kind == Kind::empty) return;
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += kindName(n.kind);
    if (!n.text.empty()) out += " \"" + n.text + "\"";
    if (!n.symbol.empty()) out += " [" + n.symbol + "]";
    if (!n.more().url.empty()) out += " <" + n.more().url + ">";
    if (!n.accessibilityId.empty()) out += " #" + n.accessibilityId;
    if (!n.id.empty()) out += " id=" + n.id;
    if (!n.more().accessibilityLabel.empty()) out += " label=\"" + n.more().accessibilityLabel + "\"";
    if (n.role == ButtonRole::destructive) out += " destructive";
    if (n.role == ButtonRole::cancel) out += " cancel";
    if (n.disabled) out += " disabled";
    if (n.hidden) out += " hidden";
    // The getters are called here, so the dump shows the state of this moment.
    if (n.ext().textGet) out += " value=\"" + (*n.ext().textGet)() + "\"";
    if (n.ext().boolGet) out += (*n.ext().boolGet)() ? " on" : " off";
    if (n.more().progressValue) out += " progress=" + std::to_string(*n.more().progressValue);
    for (auto& o : n.more().options)
        if (o.selected) out += " selected=\"" + o.label + "\"";
    if (n.ext().leadingSwipe || n.ext().trailingSwipe) out += " swipe";
    if (!n.ext().contextMenu.empty()) out += " contextMenu";
    if (n.ext().refresh) out += host && host->isRefreshing(&n) ? " refreshing" : " refreshable";
    if (!n.materialized) out += " (offscreen)";
    // A child without a tabItem modifier is left out. Title Home, symbol house and badge 3 give "
    // tabs: Home[house] badge 3".
    if (n.kind == Kind::tabView) {
        out += " tabs:";
        for (auto& c : n.children) {
            auto* item = c->mod(ModKind::tabItem);
            if (!item) continue;
            out += " " + item->arg("title") + "[" + item->arg("symbol") + "]";
            if (auto* b = c->mod(ModKind::badge)) out += " badge " + b->arg("value");
        }
    }
    for (auto& m : n.mods)
        if (m.kind == ModKind::navigationTitle || m.kind == ModKind::tabItem || m.kind == ModKind::badge ||
            m.kind == ModKind::animation || m.kind == ModKind::transition) {
            out += ' ';
            out += m.name();
            out += '(';
            bool first = true;
            for (auto& [k, v] : m.args) {
                // View records css beside the readable curve, and a transition's parts beside its
                // kind; only the readable ones are printed.
                if (k == "css" || (m.kind == ModKind::transition && k != "kind")) continue;
                if (!first) out += ", ";
                out += v;
                first = false;
            }
            out += ")";
        }
    out += "\n";
    // A node that is not materialized keeps its line, marked offscreen, but nothing below it is
    // written.
    if (!n.materialized) return;
    for (auto& m : n.mods)
        if (m.view && n.visible) line(out, *m.view, depth + 1, host);
    for (auto& c : n.children)
        if (c->visible || !host) line(out, *c, depth + 1, host);
}

} // namespace

std::string dumpNode(const Node& node) {
    std::string out;
    line(out, node, 0, nullptr);
    return out;
}

std::string dumpTree(const Host& host) {
    std::string out;
    if (host.tree()) line(out, *host.tree(), 0, &host);
    for (auto& l : host.layers()) {
        static const char* names[] = {"sheet", "fullScreenCover", "alert", "confirmationDialog", "popover"};
        // The style's number is the index, so the names must stay in the order of the
        // Presentation::Style enumerators.
        out += std::string("== ") + names[static_cast<int>(l.style)];
        if (!l.itemId.empty()) out += " item=" + l.itemId;
        auto& p = l.presenter->ext().presentations[l.index];
        if (!p.title.empty()) out += " \"" + p.title + "\"";
        if (!p.message.empty()) out += " message=\"" + p.message + "\"";
        out += "\n";
        for (auto& b : p.buttons) out += "  Button \"" + b->text + "\"" + (b->role == ButtonRole::destructive ? " destructive" : b->role == ButtonRole::cancel ? " cancel" : "") + "\n";
        if (l.content) line(out, *l.content, 1, &host);
    }
    return out;
}

} // namespace zuno::ui
