#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/HtmlWriter.hpp"

namespace zuno::ui {

// Compares what a host showed before its latest render with what it shows now and writes the
// markup of just the parts that differ. Nodes the render kept (same object in both trees) are
// skipped unless the host noted that they, or something under them, show differently.
class HtmlPatcher {
public:
    struct Markup {
        std::uint32_t start = 0, size = 0;  // in html()
    };
    struct Op {
        HtmlPatch::Op op = HtmlPatch::Op::replace;
        std::string key;
        Markup html;
        std::vector<std::string> order;
        std::vector<std::pair<std::string, Markup>> added;
        std::vector<std::string> removed;
        struct Insert {
            std::string key, before;
            Markup html;
        };
        std::vector<Insert> inserted;
    };

    HtmlPatcher(const Host& host, bool appearanceChanged);
    void run();

    const std::vector<Op>& ops() const { return ops_; }
    // Nothing to compare with (first render, or the page root's look changed): send the page.
    bool whole() const { return whole_; }
    std::string_view markup(Markup m) const { return std::string_view(html_).substr(m.start, m.size); }
    std::size_t elementsWritten() const { return writer_.elements(); }

private:
    // A keyed element directly inside another one.
    struct Child {
        enum class Type { node, background, overlay, header, footer, placeholder, navBar, tabBar, menuItems, rowActions, item, layer };
        Child(Type t, const Node* n = nullptr, std::string k = {}) : type(t), node(n), key(std::move(k)) {}
        Type type = Type::node;
        const Node* node = nullptr;  // the shown node (or the node the part belongs to)
        std::string key;
        std::string_view suffix;            // row actions: "sl", "st", "cm"
        const PresentedLayer* layer = nullptr;
    };

    // A child list borrowed from the thread's pool for one level of the diff: a long list's
    // redraw would otherwise allocate (and fault in) lists of its length on every patch.
    class Scratch {
    public:
        Scratch();
        ~Scratch();
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;
        std::vector<Child>& operator*() noexcept { return list_; }

    private:
        std::vector<Child> list_;
    };
    static std::vector<std::vector<Child>>& scratchPool();

    void rootChildren(bool old, std::vector<Child>& out) const;
    void children(const Node& n, bool old, std::vector<Child>& out) const;
    const Node& shown(const Node& n, bool old) const;
    // A node's children, now or before the redraw (a window of rows the latest render moved).
    const NodeList& kids(const Node& n, bool old) const;
    // The toolbar items a navigation level shows in its bar, now or before the redraw.
    ToolbarItems toolbarItems(const Node& level, bool old) const;

    void diffNode(const Child& a, const Child& b);
    // The children of two plain containers, when they sit where they sat; false to take the
    // general way.
    bool diffKeptChildren(const Node& a, const Node& b);
    void diffLists(const std::string& parentKey, const std::vector<Child>& a, const std::vector<Child>& b);
    void diffChild(const Child& a, const Child& b);
    void diffLayer(const PresentedLayer& a, const PresentedLayer& b);
    // A menu's items or a row's actions: the items that differ, each on its own, while the list
    // keeps its length and keys; else the list whole.
    void diffItems(const Child& a, const Child& b);
    static const std::vector<NodePtr>& itemsOf(const Child& c);

    bool sameOwn(const Node& a, const Node& b) const;
    bool sameTree(const Node& a, const Node& b) const;
    bool sameChild(const Child& a, const Child& b) const;
    bool sameLists(const std::vector<Child>& a, const std::vector<Child>& b) const;
    bool sameNodes(const std::vector<NodePtr>& a, const std::vector<NodePtr>& b) const;
    bool sameMods(const ModList& a, const ModList& b) const;
    bool sameLayerOwn(const PresentedLayer& a, const PresentedLayer& b) const;

    Markup write(const Child& c);
    void replace(const Child& c);

    const Host& host_;
    std::uint32_t pass_;
    bool appearanceChanged_;
    std::string html_;
    HtmlWriter writer_{html_};
    std::vector<Op> ops_;
    bool whole_ = false;
    // Comparing a menu's items or a row's actions: they are out of sight whole, their content too.
    mutable int inItems_ = 0;
};

} // namespace zuno::ui
