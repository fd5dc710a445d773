#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/Host.hpp"
#include "platform/ui/SharedStyle.hpp"
#include "platform/ui/TagBuffer.hpp"
#include "platform/ui/ToolbarItems.hpp"

namespace zuno::ui {

// Writes the page markup of resolved nodes straight into one string: every text and attribute
// escaped, links only for http, https, mailto and tel, images only from http and https, no
// script from data. What a node shows comes from the node alone (the host notes the values it
// shows while it resolves), so the same node always writes the same bytes.
class HtmlWriter {
public:
    explicit HtmlWriter(std::string& out);
    ~HtmlWriter();
    HtmlWriter(const HtmlWriter&) = delete;
    HtmlWriter& operator=(const HtmlWriter&) = delete;

    // A node's element with everything below it (components show as their content).
    void node(const Node& n);
    // The page root's opening tag (it carries the app's appearance) and closing tag. The scheme
    // is the one the host's views start from.
    void rootOpen(std::string_view appearanceStyle, ColorScheme scheme = ColorScheme::light);
    // The scheme the host's views start from, for a writer of parts of a page.
    void startScheme(ColorScheme scheme) { baseScheme_ = scheme; }
    void rootClose() { out_ += "</div>"; }
    // A presented layer with its content.
    void layer(const PresentedLayer& l);
    // The parts a page patch may replace on their own.
    void navigationBar(const Node& stack);
    void navigationBar(const Node& stack, const ToolbarItems& items);
    void tabBar(const Node& tabs);
    void menuItems(const Node& menu);
    void rowActions(const Node& n, std::string_view suffix);  // "sl", "st" or "cm"
    // One item of a menu or of a row's actions, as those lists write it.
    void actionItem(const Node& item);

    // Elements written so far.
    std::size_t elements() const { return elements_; }

    // The element key of a layer, and of its panel.
    static void layerKey(std::string& out, const PresentedLayer& l);

private:
    void attr(std::string_view name, std::string_view value);
    void keyAttr(std::string_view key);
    void symbol(std::string_view name);
    // A symbol's glyph; the catalogue's glyphs hold nothing to escape. `inCatalogue` tells
    // whether the name is the catalogue's.
    std::string_view glyphOf(std::string_view name, bool* inCatalogue = nullptr);
    void elementOf(const Node& n);
    // The scheme in force at a node: the nearest one it or an ancestor sets, else the host's.
    ColorScheme schemeAbove(const Node* n) const;
    // Sets the scheme and element depth back as they were when it was made.
    struct SchemeScope {
        explicit SchemeScope(HtmlWriter& w) : w_(w), scheme_(w.scheme_), depth_(w.depth_) {}
        ~SchemeScope() {
            w_.scheme_ = scheme_;
            w_.depth_ = depth_;
        }
        SchemeScope(const SchemeScope&) = delete;
        SchemeScope& operator=(const SchemeScope&) = delete;

    private:
        HtmlWriter& w_;
        ColorScheme scheme_;
        int depth_;
    };
    // A background or overlay view in its wrapper, placed by its alignment.
    void wrapped(const Node& n, const char* wrapperClass, std::string_view alignment);

    // Where an element's tag is put together. Kept from one writer to the next on the thread,
    // so a page does not start with dozens of allocations (and the large one that makes the
    // allocator sweep up every small block the last redraw freed).
    struct Scratch {
        static constexpr std::size_t kSharedStyles = 64;
        TagBuffer values;    // style values while one element's tag is put together
        TagBuffer classes;   // its classes
        TagBuffer attrs;     // and its attributes
        SharedStyle own;     // its styles when no other element can share them
        SharedStyle shared[kSharedStyles];  // styles other elements may share, by what they came from
    };

    static std::vector<std::unique_ptr<Scratch>>& spareScratch();

    std::string& out_;
    std::unique_ptr<Scratch> s_;
    TagBuffer& scratch_;
    TagBuffer& cls_;
    TagBuffer& attrs_;
    SharedStyle& ownStyle_;
    std::size_t elements_ = 0;
    int inItems_ = 0;  // writing a menu's items or a row's actions
    // Adaptive colours take the value of the scheme in force where they are written.
    ColorScheme baseScheme_ = ColorScheme::light;
    ColorScheme scheme_ = ColorScheme::light;
    int depth_ = 0;  // elements open: the first one looks up what its ancestors set
    // The glyphs of the last few symbols written: a page shows the same few over and over.
    std::array<std::pair<std::string_view, std::string_view>, 4> glyphs_{};
    std::size_t nextGlyph_ = 0;
};

// The look the app's appearance proxies give the page root, as CSS variables.
std::string appearanceVariables();

// A section's header or footer view, when it has a shown one.
inline const Node* sectionPart(const Node& section, ModKind kind) {
    for (auto& m : section.mods)
        if (m.kind == kind && m.view && m.view->visible) return m.view.get();
    return nullptr;
}

// The level a navigation stack shows (its last visible one), or none.
inline const Node* topLevel(const Node& stack) {
    const Node* top = nullptr;
    for (auto& c : stack.children)
        if (c->visible) top = c.get();
    return top;
}

// Whether a navigation stack draws its bar: it has a title, a way back or toolbar items, and
// its level does not hide it.
inline bool showsNavigationBar(const Node& stack, const ToolbarItems& items) {
    auto& s = stack.ext().shown;
    return !s.navBarHidden && (!s.navTitle.empty() || s.navDepth > 0 || !items.empty());
}

} // namespace zuno::ui
