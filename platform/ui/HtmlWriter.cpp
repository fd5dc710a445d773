#include "platform/ui/HtmlWriter.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/ui/Appearance.hpp"
#include "platform/ui/HtmlEscape.hpp"
#include "platform/ui/Prefetch.hpp"
#include "platform/ui/ServedImage.hpp"
#include "platform/ui/SharedStyle.hpp"
#include "platform/ui/Symbols.hpp"
#include "platform/ui/TagBuffer.hpp"
#include "platform/ui/ToolbarItems.hpp"
#include "platform/ui/WindowCover.hpp"

namespace zuno::ui {

namespace {

// The CSS properties the writer sets.
enum class Prop : std::uint8_t {
    gap, placeItems, alignItems, minHeight, gridTemplateColumns, borderRadius, background, visibility, pointerEvents,
    padding, paddingTop, paddingBottom, paddingLeft, paddingRight, width, height, minWidth, maxWidth, alignSelf,
    maxHeight, justifyContent, color, tint, fontSize, fontWeight, fontFamily, fontStyle, fontVariantNumeric,
    whiteSpace, overflow, textOverflow, display, lineClamp, boxOrient, lineHeight, textAlign, userSelect, opacity,
    filter, boxShadow, border, zIndex, objectFit, aspectRatio, transition, flexShrink, transform, position, alignContent,
};
constexpr std::string_view kPropNames[] = {
    "gap:", "place-items:", "align-items:", "min-height:", "grid-template-columns:", "border-radius:", "background:",
    "visibility:", "pointer-events:", "padding:", "padding-top:", "padding-bottom:", "padding-left:", "padding-right:",
    "width:", "height:", "min-width:", "max-width:", "align-self:", "max-height:", "justify-content:", "color:",
    "--tint:", "font-size:", "font-weight:", "font-family:", "font-style:", "font-variant-numeric:", "white-space:",
    "overflow:", "text-overflow:", "display:", "-webkit-line-clamp:", "-webkit-box-orient:", "line-height:", "text-align:",
    "user-select:", "opacity:", "filter:", "box-shadow:", "border:", "z-index:", "object-fit:", "aspect-ratio:", "transition:",
    "flex-shrink:", "transform:", "position:", "align-content:",
};

// Classes a modifier adds, in the order the page has always listed them.
enum Cls : std::uint16_t {
    navigationBarBackButtonHidden = 1 << 0,
    navigationBarHidden = 1 << 1,
    nosep = 1 << 2,
    tabBarHidden = 1 << 3,
    trFade = 1 << 4,
    trMoveBottom = 1 << 5,
    trMoveLeading = 1 << 6,
    trMoveTop = 1 << 7,
    trMoveTrailing = 1 << 8,
    trScale = 1 << 9,
    growX = 1 << 10,  // takes the width it is offered (a frame with no largest width)
    growY = 1 << 11,  // and the height
    rowInsets = 1 << 12,  // a list row with insets of its own
};
constexpr std::string_view kClassNames[] = {
    "navigationBarBackButtonHidden", "navigationBarHidden", "nosep", "tabBarHidden", "tr-fade",
    "tr-move-bottom", "tr-move-leading", "tr-move-top", "tr-move-trailing", "tr-scale", "gx", "gy", "ri",
};
// The most a layer's classes, or a property's name, can add to a tag.
constexpr std::size_t kAllClassBytes = [] {
    std::size_t n = 0;
    for (auto c : kClassNames) n += 1 + c.size();
    return n;
}();
constexpr std::size_t kLongestPropName = [] {  // with its colon
    std::size_t n = 0;
    for (auto p : kPropNames) n = std::max(n, p.size());
    return n;
}();

struct Range {
    std::uint32_t start = 0, size = 0;
};

// What an element's shared styles are found by: its kind and the flags that style it, then each
// modifier's kind, argument bytes and colours. A lookup hashes and compares the modifiers where
// they lie; the key's bytes are written out only when a table entry takes it.
class StyleKey {
public:
    StyleKey(const Node& n)
        : head_(static_cast<std::uint64_t>(n.kind) | std::uint64_t{n.hidden} << 8 | std::uint64_t{n.hitTesting} << 9),
          mods_(n.mods) {
        std::uint64_t h = mix(0x9e3779b97f4a7c15ULL, head_);
        std::size_t size = sizeof head_;
        for (auto& m : mods_) {
            plain_ = plain_ && !m.view;  // a view under or over it is written with it
            const std::string_view args = m.args.bytes();
            h = mixBytes(mix(h, headOf(m, args)), args.data(), args.size());
            size += sizeof(std::uint64_t) + args.size();
            for (auto& c : m.colors) {
                h = mixBytes(h, reinterpret_cast<const char*>(&c.red), kColorBytes);
                h = mixBytes(mix(h, c.name.size()), c.name.data(), c.name.size());
                size += kColorBytes + sizeof(std::uint64_t) + c.name.size();
            }
        }
        hash_ = h ^ h >> 29;
        size_ = size;
    }

    // Whether another element may share these styles: none of the modifiers carries a view.
    bool plain() const { return plain_; }
    std::uint64_t hash() const { return hash_; }

    // Whether `stored` (what `writeTo` wrote for some element) is this key.
    bool matches(std::string_view stored) const {
        if (stored.size() != size_) return false;
        const char* q = stored.data();
        std::uint64_t diff = load64(q) ^ head_;
        q += sizeof head_;
        for (auto& m : mods_) {
            const std::string_view args = m.args.bytes();
            diff |= load64(q) ^ headOf(m, args);
            q += sizeof(std::uint64_t);
            if (!sameBytes(q, args.data(), args.size())) return false;
            q += args.size();
            for (auto& c : m.colors) {
                if (!sameBytes(q, reinterpret_cast<const char*>(&c.red), kColorBytes)) return false;
                q += kColorBytes;
                diff |= load64(q) ^ c.name.size();
                q += sizeof(std::uint64_t);
                if (!sameBytes(q, c.name.data(), c.name.size())) return false;
                q += c.name.size();
            }
            if (diff) return false;
        }
        return diff == 0;
    }

    void writeTo(TagBuffer& to) const {
        to.clear();
        char* p = to.reserve(size_);
        auto number = [&p](std::uint64_t v) {
            std::memcpy(p, &v, sizeof v);
            p += sizeof v;
        };
        number(head_);
        for (auto& m : mods_) {
            const std::string_view args = m.args.bytes();
            number(headOf(m, args));
            p = copySmall(p, args);
            for (auto& c : m.colors) {
                std::memcpy(p, &c.red, kColorBytes);
                p += kColorBytes;
                number(c.name.size());
                p = copySmall(p, c.name);
            }
        }
        to.commit(p);
    }

private:
    static constexpr std::size_t kColorBytes = 4 * sizeof(double);  // red, green, blue, alpha
    static_assert(offsetof(Color, alpha) == offsetof(Color, red) + 3 * sizeof(double));

    static std::uint64_t headOf(const Mod& m, std::string_view args) {
        return static_cast<std::uint64_t>(m.kind) | std::uint64_t{args.size()} << 8 | std::uint64_t{m.colors.size()} << 40;
    }
    static std::uint64_t load64(const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    static std::uint64_t load32(const char* p) {
        std::uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    static std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
        h = (h ^ w) * 0xff51afd7ed558ccdULL;
        return h ^ h >> 32;
    }
    // Words read in place; the last one overlaps what came before (the size is in the key).
    static std::uint64_t mixBytes(std::uint64_t h, const char* p, std::size_t n) {
        if (n >= 8) {
            for (std::size_t i = 0; i + 8 < n; i += 8) h = mix(h, load64(p + i));
            return mix(h, load64(p + n - 8));
        }
        if (n >= 4) return mix(h, load32(p) | load32(p + n - 4) << 32);
        std::uint64_t w = 0;
        for (std::size_t i = 0; i < n; ++i) w = w << 8 | static_cast<unsigned char>(p[i]);
        return mix(h, w);
    }

    std::uint64_t head_;
    const ModList& mods_;
    std::uint64_t hash_ = 0;
    std::size_t size_ = 0;
    bool plain_ = true;
};

// Appends a literal; its length is known when compiled.
template <std::size_t N>
inline void lit(std::string& s, const char (&text)[N]) {
    s.append(text, N - 1);
}
template <std::size_t N>
inline void lit(TagBuffer& s, const char (&text)[N]) {
    s.lit(text);
}

// Text the writer made itself (CSS keywords, numbers, colours): nothing in it needs escaping.
// Any other text put into a style or class is argument text and is escaped as it is put.
struct Css {
    std::string_view text;
};
inline void putPart(TagBuffer& s, Css c) { s += c.text; }
inline void putPart(TagBuffer& s, std::string_view argument) { s.escaped(argument); }
template <std::size_t N>
inline void putPart(TagBuffer& s, const char (&text)[N]) {
    s.lit(text);
}

// Equality with a literal, compared inline.
template <std::size_t N>
inline bool is(std::string_view a, const char (&lit)[N]) {
    return a.size() == N - 1 && std::memcmp(a.data(), lit, N - 1) == 0;
}

// The first value of each of the keys asked for (the one a lookup finds), read in one pass over
// a modifier's arguments; empty when the key is missing.
template <std::size_t N>
class ArgsOf {
public:
    ArgsOf(const Mod& m, const std::array<std::string_view, N>& keys) {
        // Keys listed in the order the view layer records them match at the first try.
        std::size_t next = 0;
        for (auto& [k, v] : m.args) {
            std::size_t i = next;
            if (i == N || !sameSmall(k, keys[i])) {
                for (i = 0; i < N && !sameSmall(k, keys[i]); ++i) {
                }
                if (i == N) continue;  // a key not asked for
            }
            if (!has(i)) {
                values_[i] = v;
                found_ |= 1u << i;
            }
            next = i + 1;
        }
    }
    bool has(std::size_t i) const { return found_ >> i & 1; }
    std::string_view operator[](std::size_t i) const { return values_[i]; }
    std::string_view get(std::size_t i, std::string_view fallback) const { return has(i) ? values_[i] : fallback; }

private:
    std::array<std::string_view, N> values_{};
    std::uint32_t found_ = 0;
};
template <class... K>
constexpr std::array<std::string_view, sizeof...(K)> keys(K... k) {
    return {std::string_view(k)...};
}

// One layer of CSS: the node's own element, or a wrapper that a modifier overwriting an
// earlier one starts, as the platform's modifiers nest.
struct StyleLayer {
    struct Entry {
        Prop prop;
        Range value;
    };
    std::vector<Entry> entries;
    std::uint64_t props = 0;  // the properties in `entries`
    std::uint16_t classes = 0;

    static constexpr std::uint64_t bit(Prop p) { return std::uint64_t{1} << static_cast<int>(p); }
    bool has(Prop p) const { return props & bit(p); }
    bool hasAny(std::uint64_t mask) const { return props & mask; }
    void set(Prop p, Range v) {
        if (has(p)) {
            for (auto& e : entries)
                if (e.prop == p) e.value = v;
            return;
        }
        props |= bit(p);
        entries.push_back({p, v});
    }
    void clear() {
        entries.clear();
        props = 0;
        classes = 0;
    }
};
template <class... P>
constexpr std::uint64_t props(P... p) {
    return (StyleLayer::bit(p) | ...);
}
static_assert(static_cast<int>(Prop::alignContent) < 64);

int fontSizeOf(std::string_view style) {
    struct Size {
        std::string_view name;
        int size;
    };
    static constexpr Size sizes[] = {{"largeTitle", 34}, {"title", 28},    {"title2", 22},      {"title3", 20},
                                     {"headline", 17},   {"body", 17},     {"callout", 16},     {"subheadline", 15},
                                     {"footnote", 13},   {"caption", 12},  {"caption2", 11}};
    for (auto& s : sizes)
        if (sameSmall(s.name, style)) return s.size;
    return 17;
}

Css weightOf(std::string_view w) {
    struct Weight {
        std::string_view name, css;
    };
    static constexpr Weight weights[] = {{"ultraLight", "200"}, {"thin", "200"},  {"light", "300"},
                                         {"regular", "400"},    {"medium", "500"}, {"semibold", "600"},
                                         {"bold", "700"},       {"heavy", "800"},  {"black", "900"}};
    for (auto& x : weights)
        if (sameSmall(x.name, w)) return {x.css};
    return {"400"};
}

// An alignment split into its vertical and its horizontal part (empty where it names none, as
// `leading` names no vertical place).
struct SplitPlace {
    std::string_view vertical, horizontal;
};
SplitPlace splitPlace(std::string_view a) {
    const bool top = is(a, "top") || is(a, "topLeading") || is(a, "topTrailing");
    const bool bottom = is(a, "bottom") || is(a, "bottomLeading") || is(a, "bottomTrailing");
    const bool leading = is(a, "leading") || is(a, "topLeading") || is(a, "bottomLeading");
    const bool trailing = is(a, "trailing") || is(a, "topTrailing") || is(a, "bottomTrailing");
    return {top ? "flex-start" : bottom ? "flex-end" : "", leading ? "flex-start" : trailing ? "flex-end" : ""};
}

// How an element lays out what it holds, for a frame that places it: along a column, along a
// row, in layers, as lines of text.
enum class Flow : std::uint8_t { column, row, layers, text, other };
Flow flowOf(Kind k) {
    switch (k) {
    case Kind::vstack:
    case Kind::lazyVStack: return Flow::column;
    case Kind::hstack:
    case Kind::button:
    case Kind::label: return Flow::row;
    case Kind::zstack: return Flow::layers;
    case Kind::text: return Flow::text;
    default: return Flow::other;
    }
}

Css flexAlign(std::string_view a) {
    if (is(a, "leading") || is(a, "top") || is(a, "topLeading") || is(a, "bottomLeading")) return {"flex-start"};
    if (is(a, "trailing") || is(a, "bottom") || is(a, "topTrailing") || is(a, "bottomTrailing")) return {"flex-end"};
    if (is(a, "firstTextBaseline")) return {"baseline"};
    return {"center"};
}

// A layer stack's alignment as grid placement: the vertical, then the horizontal.
Css gridPlace(std::string_view a) {
    if (is(a, "top")) return {"start center"};
    if (is(a, "bottom")) return {"end center"};
    if (is(a, "leading")) return {"center start"};
    if (is(a, "trailing")) return {"center end"};
    if (is(a, "topLeading")) return {"start"};
    if (is(a, "topTrailing")) return {"start end"};
    if (is(a, "bottomLeading")) return {"end start"};
    if (is(a, "bottomTrailing")) return {"end"};
    return {"center"};
}

Css gradientDirection(std::string_view a) {
    if (is(a, "bottom")) return {"to top"};
    if (is(a, "leading")) return {"to right"};
    if (is(a, "trailing")) return {"to left"};
    if (is(a, "topLeading")) return {"to bottom right"};
    if (is(a, "topTrailing")) return {"to bottom left"};
    return {"to bottom"};
}

const char* layerName(Presentation::Style s) {
    static const char* names[] = {"sheet", "cover", "alert", "dialog", "popover"};
    return names[static_cast<int>(s)];
}

// A word or two a line cannot do without: at most eight characters, no space or line break.
bool isShortText(std::string_view text) {
    if (text.empty() || text.size() > 32) return false;
    int characters = 0;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') return false;
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80 && ++characters > 8) return false;
    }
    return true;
}

// What writing a node reads besides the node itself; asked for while its elder sibling is
// written, as the sibling walk asks for the nodes.
inline void prefetchLists(const Node& n) {
    if (!n.mods.empty()) {
        __builtin_prefetch(n.mods.data());
        __builtin_prefetch(reinterpret_cast<const char*>(n.mods.data()) + 64);
    }
    if (!n.children.empty()) __builtin_prefetch(n.children.data());
}

// The elements the writer makes for nodes.
enum class El : std::uint8_t { div, span, section, button, textarea, input, label, select, details, progress, a, img };
constexpr std::string_view kElementNames[] = {"div",   "span",   "section", "button",   "textarea", "input",
                                              "label", "select", "details", "progress", "a",        "img"};
// Inputs and pictures are void elements: they have no closing tag.
constexpr std::string_view kClosingTags[] = {"</div>",     "</span>",     "</section>", "</button>",
                                             "</textarea>", "",            "</label>",   "</select>",
                                             "</details>", "</progress>", "</a>",       ""};
// Texts up to this long go out with their tag (room for the longest escaping is made first).
constexpr std::size_t kTextWithTag = 4096;

// The parts of one element's opening tag while they are put together.
struct Tag {
    El tag = El::div;
    bool leaf = false;
};

// Writes through a pointer into room made beforehand: no size check per piece, and short
// pieces are copied without a call.
struct RawOut {
    char* p;
    template <std::size_t N>
    void lit(const char (&s)[N]) {
        std::memcpy(p, s, N - 1);
        p += N - 1;
    }
    void put(char c) { *p++ = c; }
    [[gnu::always_inline]] void put(std::string_view s) { p = copySmall(p, s); }
};

// The style layers of the element being written; reused, as elements are written one at a time.
thread_local std::vector<StyleLayer> styleLayers;

} // namespace

std::string appearanceVariables() {
    const auto& a = appearance();
    std::string vars;
    auto put = [&](const char* name, const std::optional<Color>& c) {
        if (c) vars += std::string(name) + ":" + cssColor(*c, ColorScheme::light) + ";";
    };
    put("--tint", a.view.tintColor);
    put("--list-bg", a.tableView.backgroundColor);
    if (auto& nav = a.navigationBar.standardAppearance) {
        put("--nav-bg", nav->backgroundColor);
        put("--nav-fg", nav->titleTextAttributes.foregroundColor);
        put("--nav-line", nav->shadowColor);
        put("--nav-back", nav->backButtonAppearance.normalTitleTextAttributes.foregroundColor);
    }
    if (auto& tab = a.tabBar.standardAppearance) {
        put("--tab-bg", tab->backgroundColor);
        put("--tab-fg", tab->stackedLayoutAppearance.normal.titleTextAttributes.foregroundColor);
        put("--tab-on", tab->stackedLayoutAppearance.selected.titleTextAttributes.foregroundColor);
    }
    return vars;
}

void HtmlWriter::attr(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    lit(out_, "=\"");
    appendEscapedHtml(out_, value);
    out_ += '"';
}

void HtmlWriter::keyAttr(std::string_view key) {
    // Keys are letters, digits and dashes the host made: nothing to escape.
    lit(out_, " data-k=\"");
    out_ += key;
    out_ += '"';
}

void HtmlWriter::symbol(std::string_view name) {
    if (name.empty()) return;
    bool inCatalogue = false;
    const std::string_view glyph = glyphOf(name, &inCatalogue);
    // A name the catalogue lacks is marked, so a look at the page finds it.
    if (inCatalogue) lit(out_, "<span class=\"sym\"");
    else lit(out_, "<span class=\"sym missing\"");
    attr("data-symbol", name);
    lit(out_, " aria-hidden=\"true\">");
    out_ += glyph;
    lit(out_, "</span>");
}

void HtmlWriter::rootOpen(std::string_view appearanceStyle, ColorScheme scheme) {
    baseScheme_ = scheme;
    // The scheme gives what the app does not colour itself (a field's text, a menu) its look.
    if (scheme == ColorScheme::dark) lit(out_, "<div id=\"app\" data-k=\"app\" class=\"app dark\"");
    else lit(out_, "<div id=\"app\" data-k=\"app\" class=\"app\"");
    if (!appearanceStyle.empty()) attr("style", appearanceStyle);
    out_ += '>';
}

void HtmlWriter::layerKey(std::string& out, const PresentedLayer& l) {
    out += 'L';
    out += l.presenter->key().view();
    out += '-';
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, l.index);
    out.append(buf, r.ptr);
}

namespace {
// Whether a cover's content asks for the whole window: the marker on its root, or on the root
// of what its components show.
bool coversWindow(const PresentedLayer& l) {
    if (l.style != Presentation::Style::fullScreenCover) return false;
    for (const Node* c = l.content.get(); c; c = c->children.size() == 1 ? c->children[0].get() : nullptr)
        if (c->mod(kCoversWindowMarker)) return true;
    return false;
}
} // namespace

void HtmlWriter::layer(const PresentedLayer& l) {
    auto& p = l.presenter->ext().presentations[l.index];
    // What a view presents takes the scheme in force where it is presented.
    const SchemeScope scope(*this);
    scheme_ = schemeAbove(l.presenter);
    depth_ = 1;
    std::string key;
    layerKey(key, l);
    const char* name = layerName(l.style);
    ++elements_;
    lit(out_, "<div");
    keyAttr(key);
    lit(out_, " class=\"layer ");
    out_ += name;
    if (coversWindow(l)) lit(out_, " window");
    lit(out_, "\" data-layer=\"");
    out_ += name;
    lit(out_, "\">");
    if (l.style == Presentation::Style::alert || l.style == Presentation::Style::confirmationDialog) {
        ++elements_;
        lit(out_, "<div data-k=\"");
        out_ += key;
        lit(out_, "b\" class=\"alert-box\" role=\"alertdialog\"><div class=\"alert-title\">");
        appendEscapedHtml(out_, p.title);
        lit(out_, "</div>");
        if (!p.message.empty()) {
            lit(out_, "<div class=\"alert-message\">");
            appendEscapedHtml(out_, p.message);
            lit(out_, "</div>");
        }
        for (auto& b : p.buttons) {
            ++elements_;
            lit(out_, "<button type=\"button\"");
            keyAttr(b->key().view());
            lit(out_, " data-a=\"alert\" class=\"alert-btn");
            out_ += b->role == ButtonRole::destructive ? " destructive" : b->role == ButtonRole::cancel ? " cancel" : "";
            lit(out_, "\">");
            appendEscapedHtml(out_, b->text);
            lit(out_, "</button>");
        }
        lit(out_, "</div>");
    } else {
        bool blocked = p.interactiveDismissDisabled;
        if (l.style != Presentation::Style::fullScreenCover && !blocked)
            lit(out_, "<div class=\"backdrop\" data-a=\"dismiss\"></div>");
        ++elements_;
        lit(out_, "<div data-k=\"");
        out_ += key;
        lit(out_, "p\" class=\"panel\">");
        if (p.dragIndicator || (l.style == Presentation::Style::sheet && !blocked))
            lit(out_, "<div class=\"grabber\" data-a=\"dismiss\" title=\"关闭\"></div>");
        if (l.content) node(*l.content);
        lit(out_, "</div>");
    }
    lit(out_, "</div>");
}

void HtmlWriter::navigationBar(const Node& n) {
    ToolbarItems items;
    if (const Node* top = topLevel(n)) collectToolbarItems(*top, shownNode, items);
    navigationBar(n, items);
}

void HtmlWriter::navigationBar(const Node& n, const ToolbarItems& items) {
    auto& s = n.ext().shown;
    ++elements_;
    lit(out_, "<div data-k=\"");
    out_ += n.key().view();
    lit(out_, "bar\" class=\"navbar\"><div class=\"navlead\">");
    if (s.navDepth > 0)
        lit(out_, "<button type=\"button\" class=\"back\" data-a=\"back\" aria-label=\"\u8fd4\u56de\">\u2039</button>");
    for (auto* item : items.leading) node(*item);
    lit(out_, "</div><span class=\"navtitle\">");
    appendEscapedHtml(out_, s.navTitle);
    lit(out_, "</span><div class=\"navtrail\">");
    for (auto* item : items.trailing) node(*item);
    lit(out_, "</div></div>");
}

void HtmlWriter::tabBar(const Node& n) {
    ++elements_;
    lit(out_, "<nav data-k=\"");
    out_ += n.key().view();
    lit(out_, "tabs\" class=\"tabbar\">");
    char buf[24];
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        auto* item = n.children[i]->mod(ModKind::tabItem);
        if (!item) continue;
        lit(out_, "<button type=\"button\" data-a=\"tab\" data-i=\"");
        auto r = std::to_chars(buf, buf + sizeof buf, i);
        out_.append(buf, r.ptr);
        out_ += n.children[i]->visible ? "\" class=\"tab on\">" : "\" class=\"tab\">";
        // The glyph is a picture: the tab is named by its title alone.
        lit(out_, "<span class=\"sym\" aria-hidden=\"true\">");
        out_ += glyphOf(item->argv("symbol"));
        lit(out_, "</span><span class=\"tabt\">");
        appendEscapedHtml(out_, item->argv("title"));
        lit(out_, "</span>");
        if (auto* b = n.children[i]->mod(ModKind::badge)) {
            lit(out_, "<span class=\"badge\">");
            appendEscapedHtml(out_, b->argv("value"));
            lit(out_, "</span>");
        }
        lit(out_, "</button>");
    }
    lit(out_, "</nav>");
}

void HtmlWriter::menuItems(const Node& n) {
    ++elements_;
    lit(out_, "<div data-k=\"");
    out_ += n.key().view();
    lit(out_, "i\" class=\"menu-items\">");
    for (auto& item : n.ext().menuItems) actionItem(*item);
    lit(out_, "</div>");
}

void HtmlWriter::actionItem(const Node& item) {
    // Items are out of sight with their content: written whole all the same.
    ++inItems_;
    node(item);
    --inItems_;
}

void HtmlWriter::rowActions(const Node& n, std::string_view suffix) {
    auto& x = n.ext();
    const std::vector<NodePtr>* items = &x.contextMenu;
    std::string_view cls = "ctx-menu";
    if (is(suffix, "sl")) {
        items = &x.leadingSwipe->buttons;
        cls = "swipe-actions lead";
    } else if (is(suffix, "st")) {
        items = &x.trailingSwipe->buttons;
        cls = "swipe-actions trail";
    }
    ++elements_;
    lit(out_, "<div data-k=\"");
    out_ += n.key().view();
    out_ += suffix;
    lit(out_, "\" class=\"");
    out_ += cls;
    lit(out_, "\">");
    for (auto& b : *items) actionItem(*b);
    lit(out_, "</div>");
}

// Scratch of writers that finished on this thread; a writer inside another takes its own.
std::vector<std::unique_ptr<HtmlWriter::Scratch>>& HtmlWriter::spareScratch() {
    thread_local std::vector<std::unique_ptr<Scratch>> spare;
    return spare;
}

HtmlWriter::HtmlWriter(std::string& out)
    : out_(out),
      s_([] {
          auto& spare = spareScratch();
          if (spare.empty()) return std::make_unique<Scratch>();
          auto s = std::move(spare.back());
          spare.pop_back();
          // Shared styles last only as long as one writer: forget the last one's.
          for (auto& e : s->shared) e.hash = 0, e.key.clear();
          return s;
      }()),
      scratch_(s_->values), cls_(s_->classes), attrs_(s_->attrs), ownStyle_(s_->own) {}

HtmlWriter::~HtmlWriter() {
    try {
        spareScratch().push_back(std::move(s_));
    } catch (...) {  // no room to keep it: it goes
    }
}

void HtmlWriter::node(const Node& n) { elementOf(shownNode(n)); }

ColorScheme HtmlWriter::schemeAbove(const Node* n) const {
    for (; n; n = n->parent)
        if (n->hasExtras() && n->ext().colorScheme) return *n->ext().colorScheme;
    return baseScheme_;
}

std::string_view HtmlWriter::glyphOf(std::string_view name, bool* inCatalogue) {
    if (inCatalogue) *inCatalogue = true;
    for (auto& [known, glyph] : glyphs_)
        if (!known.empty() && sameSmall(known, name)) return glyph;
    auto* e = findSymbol(name);
    if (!e) {
        if (inCatalogue) *inCatalogue = false;
        return symbolGlyph(name);
    }
    glyphs_[nextGlyph_++ % glyphs_.size()] = {e->name, e->glyph};
    return e->glyph;
}

void HtmlWriter::wrapped(const Node& n, const char* wrapperClass, std::string_view alignment) {
    lit(out_, "<div class=\"");
    out_ += wrapperClass;
    if (!alignment.empty() && !is(alignment, "center")) {
        lit(out_, " al-");
        appendEscapedHtml(out_, alignment);
    }
    lit(out_, "\">");
    node(n);
    lit(out_, "</div>");
}

void HtmlWriter::elementOf(const Node& n) {
    ++elements_;
    const NodeExtras& x = n.ext();
    // The scheme in force here, set back for the element's next sibling when it is written.
    const SchemeScope scope(*this);
    if (depth_++ == 0) scheme_ = schemeAbove(&n);
    else if (x.colorScheme) scheme_ = *x.colorScheme;
    scratch_.clear();
    // Style values go into the scratch, escaped as they are put; writing them is a plain copy.
    auto put = [&](const auto&... parts) {
        Range r{static_cast<std::uint32_t>(scratch_.size()), 0};
        (putPart(scratch_, parts), ...);
        r.size = static_cast<std::uint32_t>(scratch_.size()) - r.start;
        return r;
    };
    auto view = [&](Range r) { return Css{scratch_.view(r.start, r.size)}; };

    auto& layers = styleLayers;
    layers.resize(1);
    layers[0].clear();
    auto cur = [&]() -> StyleLayer& { return layers.back(); };
    auto wrapIf = [&](bool cond) {
        if (!cond) return;
        layers.emplace_back();
    };

    // An element whose kind, modifiers and the flags that style it match an earlier element's
    // takes the styles that one worked out: the rows of a list share theirs.
    SharedStyle* shared = nullptr;
    bool known = false;
    if (!n.mods.empty()) {
        if (const StyleKey key(n); key.plain()) {
            shared = &s_->shared[key.hash() % Scratch::kSharedStyles];
            known = shared->hash == key.hash() && shared->scheme == scheme_ && key.matches(shared->key.view());
            if (!known) {
                shared->hash = key.hash();
                shared->scheme = scheme_;
                key.writeTo(shared->key);
            }
        }
    }

    Tag t;
    TagBuffer& cls = cls_;
    cls.clear();
    auto addClass = [&](const auto& c) { putPart(cls, c); };
    TagBuffer& attrs = attrs_;  // attributes after the class and style, kind-specific first
    attrs.clear();
    auto attrOut = [&](std::string_view name, std::string_view value) {
        attrs += ' ';
        attrs += name;
        attrs.lit("=\"");
        attrs.escaped(value);
        attrs += '"';
    };
    bool dataA = false;
    bool hiddenFromReaders = false;  // aria-hidden, written once whatever the reasons
    std::string_view glyph;  // a symbol's, written after the opening tag

    switch (n.kind) {
    case Kind::empty: addClass("empty"); break;
    case Kind::group:
    case Kind::component: addClass("grp"); break;
    case Kind::vstack:
    case Kind::lazyVStack:
    case Kind::hstack:
    case Kind::zstack: {
        if (n.kind == Kind::hstack) addClass("h");
        else if (n.kind == Kind::zstack) addClass("z");
        else if (n.kind == Kind::lazyVStack) addClass("v lv");  // a lazy column fills the width offered
        else addClass("v");
        if (auto* m = known ? nullptr : n.mod(ModKind::stack)) {
            enum { spacing, alignment };
            const ArgsOf a(*m, keys("spacing", "alignment"));
            if (a.has(spacing)) cur().set(Prop::gap, put(a[spacing], "px"));
            if (n.kind == Kind::zstack) {
                cur().set(Prop::placeItems, put(gridPlace(a[alignment])));
            } else if (!is(a[alignment], "center")) {
                cur().set(Prop::alignItems, put(flexAlign(a[alignment])));
            }
        }
        break;
    }
    case Kind::spacer:
        addClass("sp");
        if (auto* m = known ? nullptr : n.mod(ModKind::minLength)) cur().set(Prop::minHeight, put(m->argv("value"), "px"));
        break;
    case Kind::divider: addClass("dv"); break;
    case Kind::scrollView:
        if (n.horizontal) addClass("scroll sh");
        else addClass("scroll sv");
        lit(attrs, " data-scroll=\"1\"");
        break;
    case Kind::lazyVGrid:
        addClass("grid");
        if (auto* m = known ? nullptr : n.mod(ModKind::grid)) {
            cur().set(Prop::gridTemplateColumns, put(m->argv("template")));
            cur().set(Prop::gap, put(m->argv("spacing"), "px"));
        }
        break;
    case Kind::list:
        addClass("list");
        lit(attrs, " data-scroll=\"1\"");
        if (auto* m = n.mod(ModKind::listStyle)) {
            addClass(" list-");
            addClass(m->argv("style"));
        }
        break;
    case Kind::section:
        t.tag = El::section;
        addClass("sec");
        break;
    case Kind::text:
        t.tag = El::span;
        addClass(isShortText(n.text.view()) ? "t tn" : "t");
        t.leaf = true;
        break;
    case Kind::button:
    case Kind::navigationLink: {
        // A button with a composite label or row actions cannot be a <button>: HTML allows
        // no interactive content inside one.
        bool plain = n.kind == Kind::button && n.children.empty() && !x.leadingSwipe && !x.trailingSwipe && x.contextMenu.empty();
        t.tag = plain ? El::button : El::div;
        if (n.kind == Kind::button) addClass("btn");
        else addClass("navlink");
        if (auto* m = n.mod(ModKind::buttonStyle)) {
            addClass(" btn-");
            addClass(m->argv("style"));
        }
        if (n.role == ButtonRole::destructive) addClass(" destructive");
        if (plain) lit(attrs, " type=\"button\" data-a=\"tap\"");
        else lit(attrs, " role=\"button\" tabindex=\"0\" data-a=\"tap\"");
        dataA = true;
        break;
    }
    case Kind::textField:
    case Kind::secureField:
    case Kind::textEditor: {
        bool multi = n.kind == Kind::textEditor || (n.mod(ModKind::axis) && n.mod(ModKind::axis)->argv("value") == "vertical");
        if (multi) {
            t.tag = El::textarea;
            addClass("field multi");
            if (auto* m = n.mod(ModKind::lineLimit)) attrOut("rows", m->argv("min", "1"));
        } else {
            t.tag = El::input;
            addClass("field");
            // A secret belongs to the app, not to the browser's password store; the page's one
            // form owns it, as the browser expects of a password field.
            if (n.kind == Kind::secureField) lit(attrs, " type=\"password\" form=\"zf\" autocomplete=\"off\"");
            else lit(attrs, " type=\"text\"");
            attrOut("value", x.shown.text);
        }
        // A plain field draws nothing of its own: what holds it gives the look.
        if (auto* m = n.mod(ModKind::textFieldStyle); m && m->argv("style") == "plain") addClass(" plain");
        attrOut("placeholder", n.text);
        lit(attrs, " data-a=\"input\"");
        dataA = true;
        if (n.mod(ModKind::autocapitalization)) lit(attrs, " autocapitalize=\"off\"");
        if (n.mod(ModKind::autocorrectionDisabled)) lit(attrs, " autocorrect=\"off\" spellcheck=\"false\"");
        if (auto* m = n.mod(ModKind::submitLabel)) attrOut("enterkeyhint", m->argv("label"));
        if (x.shown.focused) lit(attrs, " data-focus=\"1\"");
        t.leaf = true;
        break;
    }
    case Kind::toggle:
        t.tag = El::label;
        addClass("tg");
        t.leaf = true;
        break;
    case Kind::picker:
        if (auto* m = n.mod(ModKind::pickerStyle); m && is(m->argv("style"), "segmented")) {
            // Segments side by side, each a button; the drop-down is the default style.
            t.tag = El::div;
            addClass("picker seg");
            lit(attrs, " role=\"radiogroup\"");
            attrOut("aria-label", n.text);
        } else {
            // The title beside the drop-down, as a form row shows it; the drop-down is what a
            // person operates, so it carries the name.
            t.tag = El::label;
            addClass("picker dd");
        }
        dataA = true;
        t.leaf = true;
        break;
    case Kind::menu:
        t.tag = El::details;
        addClass("menu");
        break;
    case Kind::label:
        t.tag = El::span;
        addClass("lbl");
        t.leaf = true;
        break;
    case Kind::progress: {
        if (const auto& value = n.more().progressValue) {
            t.tag = El::progress;
            addClass("progress");
            attrOut("value", std::to_string(*value));
            lit(attrs, " max=\"1\"");
        } else {
            t.tag = El::div;
            addClass("spinner");
        }
        lit(attrs, " role=\"progressbar\"");
        if (!n.text.empty()) attrOut("aria-label", n.text);
        t.leaf = true;
        break;
    }
    case Kind::link:
        t.leaf = true;
        if (isAllowedLinkURL(n.more().url)) {
            t.tag = El::a;
            addClass("link");
            attrOut("href", n.more().url);
            lit(attrs, " target=\"_blank\" rel=\"noopener noreferrer\"");
        } else {
            t.tag = El::span;
            addClass("link inert");
        }
        break;
    case Kind::image:
        t.leaf = true;
        t.tag = El::span;
        if (!n.symbol.empty()) {
            addClass("sym");
            bool inCatalogue = false;
            glyph = glyphOf(n.symbol, &inCatalogue);
            if (inCatalogue) {  // the catalogue's names hold nothing to escape
                lit(attrs, " data-symbol=\"");
                attrs += n.symbol;
                attrs += '"';
            } else {
                addClass(" missing");
                attrOut("data-symbol", n.symbol);
            }
            hiddenFromReaders = true;
        } else if (auto& served = n.ext().servedImage; served && !served->url().empty()) {
            // A code drawn as a picture shows the picture; the payload mark only names it.
            t.tag = El::img;
            addClass("img");
            attrOut("src", served->url());
            lit(attrs, " alt=\"\" draggable=\"false\"");
        } else if (auto* qr = n.mod(ModKind::qr)) {
            addClass("img qr");
            attrOut("title", qr->argv("payload"));
        } else {
            addClass("img ph");
        }
        break;
    case Kind::asyncImage:
        if (isAllowedImageURL(n.more().url)) {
            t.tag = El::img;
            addClass("img");
            attrOut("src", n.more().url);
            lit(attrs, " alt=\"\" loading=\"lazy\" referrerpolicy=\"no-referrer\"");
            t.leaf = true;
        } else {
            addClass("img ph");  // the placeholder phase the view chose
        }
        break;
    case Kind::shape:
    case Kind::gradient:
    case Kind::color: addClass("shape"); break;
    case Kind::navigationStack: addClass("nav"); break;
    case Kind::tabView: addClass("tabs"); break;
    case Kind::geometryReader: addClass("geo"); break;
    case Kind::platformPiece:
        // What the page draws in its place (a video, the camera) finds it by name; the name is
        // no text for a person.
        addClass("piece");
        attrOut("data-piece", n.text);
        break;
    }

    // Corner radii of a shape or a clip shape: its kind of shape and its radius.
    auto radiusOf = [&](const Mod& m) {
        enum { type, radius, tl, tr, br, bl };
        const ArgsOf a(m, keys("type", "radius", "tl", "tr", "br", "bl"));
        const auto r = a.get(radius, "0");
        switch (std::atoi(std::string(a.get(type, "0")).c_str())) {
        case 1: return put(r, "px");
        case 2: return put("50%");
        case 3: return put("9999px");
        case 4: {
            // Written in place: views into the scratch would not survive it growing.
            Range all{static_cast<std::uint32_t>(scratch_.size()), 0};
            for (int corner : {tl, tr, br, bl}) {
                if (corner != tl) scratch_ += ' ';
                if (is(a[corner], "1")) put(r, "px");
                else put("0");
            }
            all.size = static_cast<std::uint32_t>(scratch_.size()) - all.start;
            return all;
        }
        default: return put("0");
        }
    };
    auto gradient = [&](Css direction, const ModColors& colors) {
        Range v = put("linear-gradient(", direction);
        for (auto& c : colors) {
            scratch_ += ',';
            scratch_ += cssColor(c, scheme_);
        }
        scratch_ += ')';
        v.size = static_cast<std::uint32_t>(scratch_.size()) - v.start;
        return v;
    };
    if (known) {
        // the styles below are in the shared ones
    } else if (n.kind == Kind::shape) {
        if (auto* m = n.mod(ModKind::shape)) cur().set(Prop::borderRadius, radiusOf(*m));
    } else if (n.kind == Kind::gradient) {
        if (auto* m = n.mod(ModKind::gradient)) cur().set(Prop::background, gradient(gradientDirection(m->argv("start")), m->colors));
    }

    if (!n.accessibilityId.empty()) attrOut("data-testid", n.accessibilityId);
    const NodeDetails& d = n.more();
    if (!d.accessibilityLabel.empty()) attrOut("aria-label", d.accessibilityLabel);
    // What cannot be seen is not read out either (a label waiting to fade in, say).
    hiddenFromReaders = hiddenFromReaders || n.accessibilityHidden ||
                        std::any_of(n.mods.begin(), n.mods.end(),
                                    [](const Mod& m) { return m.kind == ModKind::opacity && is(m.argv("value"), "0"); });
    if (hiddenFromReaders) lit(attrs, " aria-hidden=\"true\"");
    // A component has no element: its content's carries the scroll anchor and the row mark of
    // the node its container placed.
    {
        const Node& row = placedAs(n);
        std::string_view anchor = n.anchor();
        for (const Node* p = &n; anchor.empty() && p != &row;) {
            p = p->parent;
            anchor = p->anchor();
        }
        if (!anchor.empty()) attrOut("data-anchor", anchor);
        // A row of a lazy container: the page names the one at its top edge when it scrolls.
        if (n.lazyRow || row.lazyRow) lit(attrs, " data-row=\"1\"");
    }
    if (n.effectiveDisabled && (t.tag == El::button || t.tag == El::input || t.tag == El::textarea || t.tag == El::select))
        lit(attrs, " disabled");
    else if (n.effectiveDisabled && dataA && t.tag == El::div)
        lit(attrs, " aria-disabled=\"true\"");  // a button of a composite label, or segments
    if (n.hidden && !known) cur().set(Prop::visibility, put("hidden"));
    if (!n.hitTesting && !known) cur().set(Prop::pointerEvents, put("none"));
    // Most nodes have no closures, gestures or row actions.
    const bool extras = n.hasExtras();
    if (extras) {
        if (x.refresh) {
            lit(attrs, " data-refresh=\"1\"");
            if (x.shown.refreshing) addClass(" refreshing");
        }
        // A scroll area that hears drags: a wheel up at its top is a pull down on it.
        if ((n.kind == Kind::list || n.kind == Kind::scrollView) && !x.drags.empty()) lit(attrs, " data-pull=\"1\"");
        if (!x.contextMenu.empty()) lit(attrs, " data-ctx=\"1\"");
        if (x.leadingSwipe || x.trailingSwipe) addClass(" swipe-row");
        if (!x.taps.empty() || !x.longPresses.empty() || !x.drags.empty()) {
            if (!dataA) lit(attrs, " data-a=\"tap\"");
            if (!x.longPresses.empty()) {
                // A hold shorter than the page's usual one names its milliseconds.
                double shortest = x.longPresses.front().minimumDuration;
                for (auto& g : x.longPresses) shortest = std::min(shortest, g.minimumDuration);
                if (shortest < 0.5) {
                    lit(attrs, " data-long=\"");
                    attrs += std::to_string(std::max(100, static_cast<int>(shortest * 1000 + 0.5)));
                    attrs += '"';
                } else {
                    lit(attrs, " data-long=\"1\"");
                }
            }
            // A gesture that starts on touch is reported while it moves; so is one the view follows.
            bool follows = false;
            for (auto& g : x.drags) {
                if (g.minimumDistance <= 0) {
                    lit(attrs, " data-press=\"1\"");
                    follows = false;
                    break;
                }
                follows = follows || g.live;
            }
            if (follows) lit(attrs, " data-follow=\"1\"");
        }
        if (x.dragPayload) lit(attrs, " draggable=\"true\" data-drag=\"1\"");
        if (!x.magnifies.empty()) lit(attrs, " data-pinch=\"1\"");
        if (x.onDrop) lit(attrs, " data-drop=\"1\"");
    }

    // Modifiers, in order. A modifier that would overwrite what an earlier one set starts a
    // wrapper layer around what is there so far, as the platform's modifiers nest.
    // Background and overlay views, each with the layer it was applied on: it covers that
    // layer (a frame's wrapper, say), not just the innermost element.
    struct Placed {
        std::size_t layer;
        const Mod* mod;
        bool overlay;
    };
    std::vector<Placed> placed;
    std::array<Range, 8> transforms;
    std::size_t transformCount = 0;
    if (!known) {
        auto px = [&](std::string_view v) { return is(v, "inf") ? put("100%") : put(v, "px"); };
        auto color = [&](const Mod& m) { return put(Css{cssColor(m.colors[0], scheme_)}); };
        for (auto& m : n.mods) {
            switch (m.kind) {
            case ModKind::padding: {
                wrapIf(cur().hasAny(props(Prop::padding, Prop::background, Prop::border, Prop::boxShadow, Prop::width, Prop::height)));
                enum { edges, length, top, leading, bottom, trailing };
                const ArgsOf a(m, keys("edges", "length", "top", "leading", "bottom", "trailing"));
                const auto len = a.get(length, "16");
                const auto e = a.get(edges, "all");
                if (is(e, "insets")) {
                    cur().set(Prop::padding, put(a[top], "px ", a[trailing], "px ", a[bottom], "px ", a[leading], "px"));
                } else if (is(e, "all")) {
                    cur().set(Prop::padding, put(len, "px"));
                } else if (is(e, "horizontal")) {
                    cur().set(Prop::padding, put("0 ", len, "px"));
                } else if (is(e, "vertical")) {
                    cur().set(Prop::padding, put(len, "px 0"));
                } else {
                    Prop side = is(e, "leading")    ? Prop::paddingLeft
                                : is(e, "trailing") ? Prop::paddingRight
                                : is(e, "top")      ? Prop::paddingTop
                                                  : Prop::paddingBottom;
                    cur().set(side, put(len, "px"));
                }
                break;
            }
            case ModKind::frame: {
                wrapIf(cur().hasAny(props(Prop::width, Prop::height, Prop::background, Prop::border)));
                enum { width, height, minWidth, maxWidth, minHeight, maxHeight, alignment };
                const ArgsOf a(m, keys("width", "height", "minWidth", "maxWidth", "minHeight", "maxHeight", "alignment"));
                if (a.has(width)) cur().set(Prop::width, px(a[width]));
                if (a.has(height)) cur().set(Prop::height, px(a[height]));
                if (a.has(minWidth)) cur().set(Prop::minWidth, px(a[minWidth]));
                if (a.has(minHeight)) cur().set(Prop::minHeight, px(a[minHeight]));
                // Growing is along the parent's axis or across it: the page's style knows the parent.
                if (a.has(maxWidth)) {
                    if (is(a[maxWidth], "inf")) cur().classes |= growX;
                    else cur().set(Prop::maxWidth, px(a[maxWidth]));
                }
                if (a.has(maxHeight)) {
                    if (is(a[maxHeight], "inf")) cur().classes |= growY;
                    else cur().set(Prop::maxHeight, px(a[maxHeight]));
                }
                // The frame places what the element holds: each part of the alignment on the axis
                // it names (a wrapper lays its content out as a column). A stack's own alignment
                // of its children, or a text's of its lines, stays.
                if (!is(a[alignment], "center") && !is(a[alignment], "")) {
                    const SplitPlace at = splitPlace(a[alignment]);
                    const auto across = [&](Prop p, std::string_view v) {
                        if (!v.empty() && !cur().has(p)) cur().set(p, put(v));
                    };
                    const auto along = [&](std::string_view v) {
                        if (!v.empty()) cur().set(Prop::justifyContent, put(v));
                    };
                    switch (layers.size() > 1 ? Flow::column : flowOf(n.kind)) {
                    case Flow::column:
                        along(at.vertical);
                        across(Prop::alignItems, at.horizontal);
                        break;
                    case Flow::row:
                        along(at.horizontal);
                        across(Prop::alignItems, at.vertical);
                        break;
                    case Flow::layers:
                        along(at.horizontal);
                        across(Prop::alignContent, at.vertical);
                        break;
                    case Flow::text:
                        if (!at.horizontal.empty() && !cur().has(Prop::textAlign))
                            cur().set(Prop::textAlign, put(at.horizontal == "flex-start" ? "left" : "right"));
                        break;
                    case Flow::other: cur().set(Prop::justifyContent, put(flexAlign(a[alignment]))); break;
                    }
                }
                break;
            }
            case ModKind::background:
            case ModKind::fill:
            case ModKind::listRowBackground: {
                if (m.view) {
                    if (m.kind == ModKind::fill) {
                        if (auto* g = m.view->mod(ModKind::gradient))
                            cur().set(Prop::background, gradient(gradientDirection(g->argv("start")), g->colors));
                    } else if (m.view->visible) {
                        placed.push_back({layers.size() - 1, &m, false});
                    }
                } else if (!m.colors.empty()) {
                    wrapIf(cur().has(Prop::background));
                    cur().set(Prop::background, color(m));
                }
                break;
            }
            case ModKind::overlay:
                if (m.view && m.view->visible) placed.push_back({layers.size() - 1, &m, true});
                break;
            case ModKind::foregroundColor:
                if (!m.colors.empty()) cur().set(Prop::color, color(m));
                break;
            case ModKind::tint:
                if (!m.colors.empty()) cur().set(Prop::tint, color(m));
                break;
            case ModKind::font: {
                enum { style, size, weight, design };
                const ArgsOf a(m, keys("style", "size", "weight", "design"));
                if (a.has(style)) {
                    char buf[16];
                    auto r = std::to_chars(buf, buf + sizeof buf, fontSizeOf(a[style]));
                    cur().set(Prop::fontSize, put(Css{std::string_view(buf, static_cast<std::size_t>(r.ptr - buf))}, "px"));
                    if (is(a[style], "headline")) cur().set(Prop::fontWeight, put("600"));
                }
                if (a.has(size)) cur().set(Prop::fontSize, put(a[size], "px"));
                if (a.has(weight)) cur().set(Prop::fontWeight, put(weightOf(a[weight])));
                if (is(a[design], "monospaced")) cur().set(Prop::fontFamily, put("ui-monospace,monospace"));
                if (is(a[design], "rounded")) cur().set(Prop::fontFamily, put("ui-rounded,system-ui,sans-serif"));
                break;
            }
            case ModKind::bold: cur().set(Prop::fontWeight, put("700")); break;
            case ModKind::italic: cur().set(Prop::fontStyle, put("italic")); break;
            case ModKind::monospacedDigit: cur().set(Prop::fontVariantNumeric, put("tabular-nums")); break;
            case ModKind::lineLimit: {
                enum { max, min };
                const ArgsOf a(m, keys("max", "min"));
                if (is(a[max], "1")) {
                    cur().set(Prop::whiteSpace, put("nowrap"));
                    cur().set(Prop::overflow, put("hidden"));
                    cur().set(Prop::textOverflow, put("ellipsis"));
                } else if (!a.has(min)) {
                    cur().set(Prop::display, put("-webkit-box"));
                    cur().set(Prop::lineClamp, put(a[max]));
                    cur().set(Prop::boxOrient, put("vertical"));
                    cur().set(Prop::overflow, put("hidden"));
                }
                break;
            }
            case ModKind::lineSpacing: cur().set(Prop::lineHeight, put("calc(1.25em + ", m.argv("value"), "px)")); break;
            case ModKind::multilineTextAlignment: {
                auto a = m.argv("alignment");
                cur().set(Prop::textAlign, is(a, "leading") ? put("left") : is(a, "trailing") ? put("right") : put("center"));
                break;
            }
            case ModKind::textSelection:
                cur().set(Prop::userSelect, m.argv("enabled") == "1" ? put("text") : put("none"));
                break;
            case ModKind::offset:
                if (transformCount < transforms.size()) {
                    enum { tx, ty };
                    const ArgsOf a(m, keys("x", "y"));
                    transforms[transformCount++] = put("translate(", a[tx], "px,", a[ty], "px)");
                }
                break;
            case ModKind::scaleEffect:
                if (transformCount < transforms.size()) transforms[transformCount++] = put("scale(", m.argv("value"), ")");
                break;
            case ModKind::rotationEffect:
                if (transformCount < transforms.size()) transforms[transformCount++] = put("rotate(", m.argv("degrees"), "deg)");
                break;
            case ModKind::opacity: cur().set(Prop::opacity, put(m.argv("value"))); break;
            case ModKind::blur: cur().set(Prop::filter, put("blur(", m.argv("radius"), "px)")); break;
            case ModKind::shadow: {
                if (m.colors.empty()) break;
                enum { sx, sy, radius };
                const ArgsOf a(m, keys("x", "y", "radius"));
                cur().set(Prop::boxShadow, put(a[sx], "px ", a[sy], "px ", a[radius], "px ", Css{cssColor(m.colors[0], scheme_)}));
                break;
            }
            case ModKind::clipShape:
                cur().set(Prop::borderRadius, radiusOf(m));
                cur().set(Prop::overflow, put("hidden"));
                break;
            case ModKind::cornerRadius:
                cur().set(Prop::borderRadius, put(m.argv("radius"), "px"));
                cur().set(Prop::overflow, put("hidden"));
                break;
            case ModKind::clipped: cur().set(Prop::overflow, put("hidden")); break;
            case ModKind::stroke: {
                if (m.colors.empty()) break;
                wrapIf(cur().has(Prop::border));
                enum { lineWidth, dash };
                const ArgsOf a(m, keys("lineWidth", "dash"));
                const std::string line = cssColor(m.colors[0], scheme_);
                cur().set(Prop::border, a.has(dash) ? put(a[lineWidth], "px dashed ", Css{line}) : put(a[lineWidth], "px solid ", Css{line}));
                break;
            }
            case ModKind::zIndex: cur().set(Prop::zIndex, put(m.argv("value"))); break;
            case ModKind::aspectRatio: {
                enum { mode, ratio };
                const ArgsOf a(m, keys("mode", "ratio"));
                cur().set(Prop::objectFit, is(a[mode], "fill") ? put("cover") : put("contain"));
                if (a.has(ratio)) cur().set(Prop::aspectRatio, put(a[ratio]));
                break;
            }
            case ModKind::animation: cur().set(Prop::transition, put("all ", m.argv("css"))); break;
            case ModKind::transition: {
                enum { fade, move, scale };
                const ArgsOf a(m, keys("opacity", "move", "scale"));
                if (a.has(fade)) cur().classes |= trFade;
                if (a.has(move)) {
                    auto e = a[move];
                    cur().classes |= is(e, "top") ? trMoveTop : is(e, "bottom") ? trMoveBottom : is(e, "leading") ? trMoveLeading : trMoveTrailing;
                }
                if (a.has(scale)) cur().classes |= trScale;
                break;
            }
            case ModKind::listRowInsets: {
                enum { top, leading, bottom, trailing };
                const ArgsOf a(m, keys("top", "leading", "bottom", "trailing"));
                cur().set(Prop::padding, put(a[top], "px ", a[trailing], "px ", a[bottom], "px ", a[leading], "px"));
                cur().classes |= rowInsets;
                break;
            }
            case ModKind::listRowSeparatorHidden: cur().classes |= nosep; break;
            case ModKind::navigationBarHidden: cur().classes |= navigationBarHidden; break;
            case ModKind::tabBarHidden: cur().classes |= tabBarHidden; break;
            case ModKind::navigationBarBackButtonHidden: cur().classes |= navigationBarBackButtonHidden; break;
            case ModKind::fixedSize: cur().set(Prop::flexShrink, put("0")); break;
            case ModKind::minimumScaleFactor:
            case ModKind::truncationMode: cur().set(Prop::textOverflow, put("ellipsis")); break;
            case ModKind::other:
            default: break;
            }
        }
        if (transformCount) {
            // CSS applies the rightmost function first: the outermost modifier goes leftmost.
            Range all = put(view(transforms[transformCount - 1]));
            for (std::size_t i = transformCount - 1; i-- > 0;) {
                scratch_ += ' ';
                scratch_ += view(transforms[i]).text;
            }
            all.size = static_cast<std::uint32_t>(scratch_.size()) - all.start;
            layers.front().set(Prop::transform, all);
        }
        if (!placed.empty()) {
            // A picture's element holds nothing: what lies under or over it goes in a wrapper.
            if (t.tag == El::img && std::any_of(placed.begin(), placed.end(), [](const Placed& p) { return p.layer == 0; })) {
                layers.insert(layers.begin() + 1, StyleLayer{});
                for (auto& p : placed)
                    ++p.layer;
            }
            for (auto& p : placed) layers[p.layer].set(Prop::position, put("relative"));
        }
    }
    if (!known) {
        // Written out once, for this element and any that share them.
        if (!shared) shared = &ownStyle_;
        auto writeStyle = [](TagBuffer& to, const StyleLayer& l, const TagBuffer& values) {
            for (auto& e : l.entries) {
                to += kPropNames[static_cast<int>(e.prop)];
                to += values.view(e.value.start, e.value.size);
                to += ';';
            }
        };
        auto writeClasses = [](TagBuffer& to, std::uint16_t bits) {
            for (int i = 0; bits; ++i, bits >>= 1)
                if (bits & 1) {
                    to += ' ';
                    to += kClassNames[i];
                }
        };
        shared->wrappers.clear();
        shared->classes.clear();
        shared->style.clear();
        for (std::size_t i = layers.size(); i-- > 1;) {
            shared->wrappers.lit("<div class=\"mod");
            writeClasses(shared->wrappers, layers[i].classes);
            shared->wrappers.lit("\" style=\"");
            writeStyle(shared->wrappers, layers[i], scratch_);
            shared->wrappers.lit("\">");
        }
        writeClasses(shared->classes, layers.front().classes);
        writeStyle(shared->style, layers.front(), scratch_);
        shared->wrapperCount = layers.size() - 1;
    }
    const SharedStyle& styles = *shared;
    auto writePlaced = [&](std::size_t layer, bool overlay) {
        for (auto& p : placed)
            if (p.layer == layer && p.overlay == overlay) wrapped(*p.mod->view, overlay ? "ovl" : "bgv", p.mod->argv("alignment"));
    };

    // The wrappers and the element's opening tag go out in one piece, through a pointer into
    // room made for the most they can take.
    // Short plain texts and symbols go with it, and a leaf with nothing after its content
    // closes in the same piece.
    const bool textWithTag = n.kind == Kind::text && d.runs.empty() && n.text.size() <= kTextWithTag;
    const bool closesWithTag = placed.empty() && (!extras || (!x.leadingSwipe && !x.trailingSwipe && x.contextMenu.empty())) &&
                               (textWithTag || n.kind == Kind::image ||
                                ((n.kind == Kind::spacer || n.kind == Kind::divider) && n.children.empty()));
    const std::size_t wrappers = styles.wrapperCount;
    std::size_t bound = 48 + ElementKey::size() + cls.size() + attrs.size() + glyph.size() + styles.wrappers.size() +
                        styles.classes.size() + styles.style.size() + 16 + 6 * wrappers;
    if (textWithTag) bound += n.text.size() * kEscapedGrowth;
    const std::size_t at = out_.size();
    out_.resize(at + bound);
    RawOut raw{out_.data() + at};

    // Wrappers, outermost first; the innermost layer is the node's own element.
    raw.put(styles.wrappers.view());
    raw.put('<');
    raw.put(kElementNames[static_cast<int>(t.tag)]);
    raw.lit(" data-k=\"");
    raw.p = ElementKey::write(raw.p, n.identity);
    raw.lit("\" class=\"");
    raw.put(cls.view());
    raw.put(styles.classes.view());
    raw.put('"');
    if (styles.style.size()) {
        raw.lit(" style=\"");
        raw.put(styles.style.view());
        raw.put('"');
    }
    raw.put(attrs.view());
    raw.put('>');
    if (textWithTag) raw.p = escapeHtmlInto(raw.p, n.text);
    raw.put(glyph);
    assert(raw.p + 16 + 6 * wrappers <= out_.data() + at + bound);
    if (closesWithTag) {
        raw.put(kClosingTags[static_cast<int>(t.tag)]);
        for (std::size_t i = 0; i < wrappers; ++i) raw.lit("</div>");
        out_.resize(static_cast<std::size_t>(raw.p - out_.data()));
        return;
    }
    out_.resize(static_cast<std::size_t>(raw.p - out_.data()));

    const bool voidTag = t.tag == El::input;
    auto closeTag = [&] {
        out_ += kClosingTags[static_cast<int>(t.tag)];
        // A wrapper's own views go in last: writing them reuses this element's buffers.
        for (std::size_t i = 1; i <= wrappers; ++i) {
            if (!placed.empty()) {
                writePlaced(i, false);
                writePlaced(i, true);
            }
            lit(out_, "</div>");
        }
    };
    if (voidTag) {
        closeTag();
        return;
    }

    // Text before the children.
    switch (n.kind) {
    case Kind::text:
        if (n.more().runs.empty()) {
            if (!textWithTag) appendEscapedHtml(out_, n.text);
        } else {
            bool snippet = n.mod(ModKind::snippet) != nullptr;
            for (auto& r : n.more().runs) {
                if (r.bold) snippet ? lit(out_, "<span class=\"hl\">") : lit(out_, "<b>");
                if (r.italic) lit(out_, "<i>");
                if (r.strikethrough) lit(out_, "<s>");
                if (r.code) lit(out_, "<code>");
                std::string style;
                if (r.color) style += "color:" + cssColor(*r.color, scheme_) + ";";
                if (r.underline) style += "text-decoration:underline;";
                bool link = !r.link.empty() && isAllowedLinkURL(r.link);
                if (link) {
                    lit(out_, "<a");
                    attr("href", r.link);
                    lit(out_, " target=\"_blank\" rel=\"noopener noreferrer\"");
                    if (!style.empty()) attr("style", style);
                    out_ += '>';
                } else if (!style.empty()) {
                    lit(out_, "<span");
                    attr("style", style);
                    out_ += '>';
                }
                appendEscapedHtml(out_, r.text);
                if (link) lit(out_, "</a>");
                else if (!style.empty()) lit(out_, "</span>");
                if (r.code) lit(out_, "</code>");
                if (r.strikethrough) lit(out_, "</s>");
                if (r.italic) lit(out_, "</i>");
                if (r.bold) snippet ? lit(out_, "</span>") : lit(out_, "</b>");
            }
        }
        break;
    case Kind::button:
    case Kind::navigationLink:
        if (n.children.empty()) {
            symbol(n.symbol);
            if (!n.text.empty()) {
                // A short title keeps its one line, as a short text does.
                if (isShortText(n.text.view())) lit(out_, "<span class=\"bt tn\">");
                else lit(out_, "<span class=\"bt\">");
                appendEscapedHtml(out_, n.text);
                lit(out_, "</span>");
            }
        }
        break;
    case Kind::textField:
    case Kind::secureField:
    case Kind::textEditor: appendEscapedHtml(out_, x.shown.text); break;
    case Kind::toggle:
        lit(out_, "<span class=\"tgl\">");
        appendEscapedHtml(out_, n.text);
        lit(out_, "</span><input type=\"checkbox\" role=\"switch\" data-a=\"toggle\"");
        if (x.shown.on) lit(out_, " checked");
        if (n.effectiveDisabled) lit(out_, " disabled");
        out_ += '>';
        break;
    case Kind::picker:
        if (t.tag == El::div) {
            for (auto& o : n.more().options) {
                lit(out_, "<button type=\"button\" role=\"radio\" data-a=\"choose\"");
                attr("data-v", o.label);
                if (o.selected) lit(out_, " aria-checked=\"true\" class=\"seg-o on\"");
                else lit(out_, " aria-checked=\"false\" class=\"seg-o\"");
                if (n.effectiveDisabled) lit(out_, " disabled");
                out_ += '>';
                appendEscapedHtml(out_, o.label);
                lit(out_, "</button>");
            }
            break;
        }
        lit(out_, "<span class=\"tgl\">");
        appendEscapedHtml(out_, n.text);
        lit(out_, "</span><select data-a=\"choose\"");
        attr("aria-label", n.text);
        if (n.effectiveDisabled) lit(out_, " disabled");
        out_ += '>';
        for (auto& o : n.more().options) {
            lit(out_, "<option");
            attr("value", o.label);
            if (o.selected) lit(out_, " selected");
            out_ += '>';
            appendEscapedHtml(out_, o.label);
            lit(out_, "</option>");
        }
        lit(out_, "</select>");
        break;
    case Kind::menu:
        // The label is the summary; the items follow as children. The summary is what a person
        // operates, so it carries the menu's name.
        if (const auto& label = n.more().accessibilityLabel; !label.empty()) {
            lit(out_, "<summary");
            attr("aria-label", label);
            out_ += '>';
        } else {
            lit(out_, "<summary>");
        }
        if (!n.children.empty()) node(*n.children[0]);
        else appendEscapedHtml(out_, n.text);
        lit(out_, "</summary>");
        break;
    case Kind::label:
        symbol(n.symbol);
        lit(out_, "<span class=\"lt\">");
        appendEscapedHtml(out_, n.text);
        lit(out_, "</span>");
        break;
    case Kind::link: appendEscapedHtml(out_, n.text); break;
    default: break;
    }
    // A text area's content is its value: layers drawn behind or over it would become its text.
    if (t.tag == El::textarea) {
        closeTag();
        return;
    }

    if (!placed.empty()) writePlaced(0, false);
    if (n.kind == Kind::section)
        if (const Node* h = sectionPart(n, ModKind::header)) wrapped(*h, "sech", {});

    if (!t.leaf) {
        if (n.kind == Kind::navigationStack) {
            // The top level shows, with a bar when it has a title and does not hide it.
            const Node* top = nullptr;
            for (auto& c : n.children)
                if (c->visible) top = c.get();
            if (top) {
                ToolbarItems items;
                collectToolbarItems(*top, shownNode, items);
                if (showsNavigationBar(n, items)) navigationBar(n, items);
                node(*top);
            }
        } else if (n.kind == Kind::tabView) {
            const Node* sel = nullptr;
            for (auto& c : n.children)
                if (c->visible) sel = c.get();
            if (sel) node(*sel);
            if (!x.shown.tabBarHidden) tabBar(n);
        } else if (n.kind == Kind::menu) {
            menuItems(n);
        } else {
            auto& kids = n.children;
            prefetchFirst(kids);
            for (std::size_t i = 0; i < kids.size(); ++i) {
                prefetchAhead(kids, i);
                auto& c = kids[i];
                // Menu and row items wait out of sight whole: what they hold is drawn with them.
                if (!c->visible && c->materialized && !inItems_) continue;
                if (!c->materialized) {
                    // A lazy row outside the viewport keeps its place.
                    ++elements_;
                    lit(out_, "<div");
                    keyAttr(c->key().view());
                    lit(out_, " class=\"lazy\" data-row=\"1\"");
                    if (c->rowHeight > 0) {
                        lit(out_, " style=\"height:");
                        char buf[24];
                        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int>(c->rowHeight));
                        out_.append(buf, r.ptr);
                        lit(out_, "px\"");
                    }
                    lit(out_, "></div>");
                    continue;
                }
                node(*c);
                // The walk asked for that sibling's node earlier: it has come by now.
                if (i + kPrefetchAhead < kids.size()) prefetchLists(*kids[i + kPrefetchAhead]);
            }
        }
    }
    if (n.kind == Kind::section)
        if (const Node* f = sectionPart(n, ModKind::footer)) wrapped(*f, "secf", {});
    if (!placed.empty()) writePlaced(0, true);

    // Row actions travel with the row, hidden until the page opens them.
    if (x.leadingSwipe) rowActions(n, "sl");
    if (x.trailingSwipe) rowActions(n, "st");
    if (!x.contextMenu.empty()) rowActions(n, "cm");
    closeTag();
}

} // namespace zuno::ui
