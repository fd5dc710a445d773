#include "platform/ui/HtmlWriter.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "platform/ui/Appearance.hpp"
#include "platform/ui/HtmlEscape.hpp"
#include "platform/ui/Prefetch.hpp"
#include "platform/ui/ServedImage.hpp"
#include "platform/ui/Symbols.hpp"

namespace zuno::ui {

namespace {

// The CSS properties the writer sets.
enum class Prop : std::uint8_t {
    gap, placeItems, alignItems, minHeight, gridTemplateColumns, borderRadius, background, visibility, pointerEvents,
    padding, paddingTop, paddingBottom, paddingLeft, paddingRight, width, height, minWidth, maxWidth, alignSelf,
    maxHeight, justifyContent, color, tint, fontSize, fontWeight, fontFamily, fontStyle, fontVariantNumeric,
    whiteSpace, overflow, textOverflow, display, lineClamp, boxOrient, lineHeight, textAlign, userSelect, opacity,
    filter, boxShadow, border, zIndex, objectFit, aspectRatio, transition, flexShrink, transform, position,
};
constexpr std::string_view kPropNames[] = {
    "gap", "place-items", "align-items", "min-height", "grid-template-columns", "border-radius", "background",
    "visibility", "pointer-events", "padding", "padding-top", "padding-bottom", "padding-left", "padding-right",
    "width", "height", "min-width", "max-width", "align-self", "max-height", "justify-content", "color",
    "--tint", "font-size", "font-weight", "font-family", "font-style", "font-variant-numeric", "white-space",
    "overflow", "text-overflow", "display", "-webkit-line-clamp", "-webkit-box-orient", "line-height", "text-align",
    "user-select", "opacity", "filter", "box-shadow", "border", "z-index", "object-fit", "aspect-ratio", "transition",
    "flex-shrink", "transform", "position",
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
};
constexpr std::string_view kClassNames[] = {
    "navigationBarBackButtonHidden", "navigationBarHidden", "nosep", "tabBarHidden", "tr-fade",
    "tr-move-bottom", "tr-move-leading", "tr-move-top", "tr-move-trailing", "tr-scale", "gx", "gy",
};

struct Range {
    std::uint32_t start = 0, size = 0;
};

// One layer of CSS: the node's own element, or a wrapper that a modifier overwriting an
// earlier one starts, as the platform's modifiers nest.
struct StyleLayer {
    struct Entry {
        Prop prop;
        Range value;
    };
    std::vector<Entry> entries;
    std::uint16_t classes = 0;

    bool has(Prop p) const {
        for (auto& e : entries)
            if (e.prop == p) return true;
        return false;
    }
    void set(Prop p, Range v) {
        for (auto& e : entries)
            if (e.prop == p) {
                e.value = v;
                return;
            }
        entries.push_back({p, v});
    }
};

double fontSizeOf(std::string_view style) {
    struct Size {
        std::string_view name;
        int size;
    };
    static constexpr Size sizes[] = {{"largeTitle", 34}, {"title", 28},    {"title2", 22},      {"title3", 20},
                                     {"headline", 17},   {"body", 17},     {"callout", 16},     {"subheadline", 15},
                                     {"footnote", 13},   {"caption", 12},  {"caption2", 11}};
    for (auto& s : sizes)
        if (s.name == style) return s.size;
    return 17;
}

std::string_view weightOf(std::string_view w) {
    struct Weight {
        std::string_view name, css;
    };
    static constexpr Weight weights[] = {{"ultraLight", "200"}, {"thin", "200"},  {"light", "300"},
                                         {"regular", "400"},    {"medium", "500"}, {"semibold", "600"},
                                         {"bold", "700"},       {"heavy", "800"},  {"black", "900"}};
    for (auto& x : weights)
        if (x.name == w) return x.css;
    return "400";
}

std::string_view flexAlign(std::string_view a) {
    if (a == "leading" || a == "top" || a == "topLeading" || a == "bottomLeading") return "flex-start";
    if (a == "trailing" || a == "bottom" || a == "topTrailing" || a == "bottomTrailing") return "flex-end";
    if (a == "firstTextBaseline") return "baseline";
    return "center";
}

// A layer stack's alignment as grid placement: the vertical, then the horizontal.
std::string_view gridPlace(std::string_view a) {
    if (a == "top") return "start center";
    if (a == "bottom") return "end center";
    if (a == "leading") return "center start";
    if (a == "trailing") return "center end";
    if (a == "topLeading") return "start";
    if (a == "topTrailing") return "start end";
    if (a == "bottomLeading") return "end start";
    if (a == "bottomTrailing") return "end";
    return "center";
}

std::string_view gradientDirection(std::string_view a) {
    if (a == "bottom") return "to top";
    if (a == "leading") return "to right";
    if (a == "trailing") return "to left";
    if (a == "topLeading") return "to bottom right";
    if (a == "topTrailing") return "to bottom left";
    return "to bottom";
}

const char* layerName(Presentation::Style s) {
    static const char* names[] = {"sheet", "cover", "alert", "dialog", "popover"};
    return names[static_cast<int>(s)];
}

// The parts of one element's opening tag while they are put together.
struct Tag {
    std::string_view tag = "div";
    bool leaf = false;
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
    out_ += "=\"";
    appendEscapedHtml(out_, value);
    out_ += '"';
}

void HtmlWriter::keyAttr(const std::string& key) {
    // Keys are letters, digits and dashes the host made: nothing to escape.
    out_ += " data-k=\"";
    out_ += key;
    out_ += '"';
}

void HtmlWriter::symbol(std::string_view name) {
    if (name.empty()) return;
    out_ += "<span class=\"sym\"";
    attr("data-symbol", name);
    out_ += " aria-hidden=\"true\">";
    appendEscapedHtml(out_, symbolGlyph(name));
    out_ += "</span>";
}

void HtmlWriter::rootOpen(std::string_view appearanceStyle) {
    out_ += "<div id=\"app\" data-k=\"app\" class=\"app\"";
    if (!appearanceStyle.empty()) attr("style", appearanceStyle);
    out_ += '>';
}

void HtmlWriter::layerKey(std::string& out, const PresentedLayer& l) {
    out += 'L';
    out += l.presenter->key;
    out += '-';
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, l.index);
    out.append(buf, r.ptr);
}

void HtmlWriter::layer(const PresentedLayer& l) {
    auto& p = l.presenter->ext().presentations[l.index];
    std::string key;
    layerKey(key, l);
    const char* name = layerName(l.style);
    ++elements_;
    out_ += "<div";
    keyAttr(key);
    out_ += " class=\"layer ";
    out_ += name;
    out_ += "\" data-layer=\"";
    out_ += name;
    out_ += "\">";
    if (l.style == Presentation::Style::alert || l.style == Presentation::Style::confirmationDialog) {
        ++elements_;
        out_ += "<div data-k=\"";
        out_ += key;
        out_ += "b\" class=\"alert-box\" role=\"alertdialog\"><div class=\"alert-title\">";
        appendEscapedHtml(out_, p.title);
        out_ += "</div>";
        if (!p.message.empty()) {
            out_ += "<div class=\"alert-message\">";
            appendEscapedHtml(out_, p.message);
            out_ += "</div>";
        }
        for (auto& b : p.buttons) {
            ++elements_;
            out_ += "<button type=\"button\"";
            keyAttr(b->key);
            out_ += " data-a=\"alert\" class=\"alert-btn";
            out_ += b->role == ButtonRole::destructive ? " destructive" : b->role == ButtonRole::cancel ? " cancel" : "";
            out_ += "\">";
            appendEscapedHtml(out_, b->text);
            out_ += "</button>";
        }
        out_ += "</div>";
    } else {
        bool blocked = p.interactiveDismissDisabled;
        if (l.style != Presentation::Style::fullScreenCover && !blocked)
            out_ += "<div class=\"backdrop\" data-a=\"dismiss\"></div>";
        ++elements_;
        out_ += "<div data-k=\"";
        out_ += key;
        out_ += "p\" class=\"panel\">";
        if (p.dragIndicator || (l.style == Presentation::Style::sheet && !blocked))
            out_ += "<div class=\"grabber\" data-a=\"dismiss\" title=\"dismiss\"></div>";
        if (l.content) node(*l.content);
        out_ += "</div>";
    }
    out_ += "</div>";
}

void HtmlWriter::navigationBar(const Node& n) {
    auto& s = n.ext().shown;
    ++elements_;
    out_ += "<div data-k=\"";
    out_ += n.key;
    out_ += "bar\" class=\"navbar\">";
    if (s.navDepth > 0) out_ += "<button type=\"button\" class=\"back\" data-a=\"back\">\u2039</button>";
    out_ += "<span class=\"navtitle\">";
    appendEscapedHtml(out_, s.navTitle);
    out_ += "</span></div>";
}

void HtmlWriter::tabBar(const Node& n) {
    ++elements_;
    out_ += "<nav data-k=\"";
    out_ += n.key;
    out_ += "tabs\" class=\"tabbar\">";
    char buf[24];
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        auto* item = n.children[i]->mod(ModKind::tabItem);
        if (!item) continue;
        out_ += "<button type=\"button\" data-a=\"tab\" data-i=\"";
        auto r = std::to_chars(buf, buf + sizeof buf, i);
        out_.append(buf, r.ptr);
        out_ += n.children[i]->visible ? "\" class=\"tab on\">" : "\" class=\"tab\">";
        out_ += "<span class=\"sym\">";
        appendEscapedHtml(out_, symbolGlyph(item->argv("symbol")));
        out_ += "</span><span class=\"tabt\">";
        appendEscapedHtml(out_, item->argv("title"));
        out_ += "</span>";
        if (auto* b = n.children[i]->mod(ModKind::badge)) {
            out_ += "<span class=\"badge\">";
            appendEscapedHtml(out_, b->argv("value"));
            out_ += "</span>";
        }
        out_ += "</button>";
    }
    out_ += "</nav>";
}

void HtmlWriter::menuItems(const Node& n) {
    ++elements_;
    out_ += "<div data-k=\"";
    out_ += n.key;
    out_ += "i\" class=\"menu-items\">";
    for (auto& item : n.ext().menuItems) node(*item);
    out_ += "</div>";
}

void HtmlWriter::rowActions(const Node& n, std::string_view suffix) {
    auto& x = n.ext();
    const std::vector<NodePtr>* items = &x.contextMenu;
    std::string_view cls = "ctx-menu";
    if (suffix == "sl") {
        items = &x.leadingSwipe->buttons;
        cls = "swipe-actions lead";
    } else if (suffix == "st") {
        items = &x.trailingSwipe->buttons;
        cls = "swipe-actions trail";
    }
    ++elements_;
    out_ += "<div data-k=\"";
    out_ += n.key;
    out_ += suffix;
    out_ += "\" class=\"";
    out_ += cls;
    out_ += "\">";
    for (auto& b : *items) node(*b);
    out_ += "</div>";
}

void HtmlWriter::node(const Node& n) { elementOf(shownNode(n)); }

void HtmlWriter::wrapped(const Node& n, const char* wrapperClass, std::string_view alignment) {
    out_ += "<div class=\"";
    out_ += wrapperClass;
    if (!alignment.empty() && alignment != "center") {
        out_ += " al-";
        appendEscapedHtml(out_, alignment);
    }
    out_ += "\">";
    node(n);
    out_ += "</div>";
}

void HtmlWriter::elementOf(const Node& n) {
    ++elements_;
    const NodeExtras& x = n.ext();
    scratch_.clear();
    auto put = [&](auto&&... parts) {
        Range r{static_cast<std::uint32_t>(scratch_.size()), 0};
        ((scratch_ += parts), ...);
        r.size = static_cast<std::uint32_t>(scratch_.size()) - r.start;
        return r;
    };
    auto view = [&](Range r) { return std::string_view(scratch_).substr(r.start, r.size); };

    auto& layers = styleLayers;
    layers.resize(1);
    layers[0].entries.clear();
    layers[0].classes = 0;
    auto cur = [&]() -> StyleLayer& { return layers.back(); };
    auto wrapIf = [&](bool cond) {
        if (!cond) return;
        layers.emplace_back();
    };

    Tag t;
    Range cls = put("");
    auto addClass = [&](std::string_view c) {
        // Classes go on one run at the end of the scratch.
        if (cls.start + cls.size != scratch_.size()) cls = put(view(cls));
        scratch_ += c;
        cls.size += static_cast<std::uint32_t>(c.size());
    };
    std::string& attrs = attrs_;  // attributes after the class and style, kind-specific first
    attrs.clear();
    auto attrOut = [&](std::string_view name, std::string_view value) {
        attrs += ' ';
        attrs += name;
        attrs += "=\"";
        appendEscapedHtml(attrs, value);
        attrs += '"';
    };
    bool dataA = false;

    switch (n.kind) {
    case Kind::empty: addClass("empty"); break;
    case Kind::group:
    case Kind::component: addClass("grp"); break;
    case Kind::vstack:
    case Kind::lazyVStack:
    case Kind::hstack:
    case Kind::zstack: {
        addClass(n.kind == Kind::hstack ? "h" : n.kind == Kind::zstack ? "z" : "v");
        if (auto* m = n.mod(ModKind::stack)) {
            if (m->has("spacing")) cur().set(Prop::gap, put(m->argv("spacing"), "px"));
            auto a = m->argv("alignment");
            if (n.kind == Kind::zstack) {
                cur().set(Prop::placeItems, put(gridPlace(a)));
            } else if (a != "center") {
                cur().set(Prop::alignItems, put(flexAlign(a)));
            }
        }
        break;
    }
    case Kind::spacer:
        addClass("sp");
        if (auto* m = n.mod(ModKind::minLength)) cur().set(Prop::minHeight, put(m->argv("value"), "px"));
        break;
    case Kind::divider: addClass("dv"); break;
    case Kind::scrollView:
        addClass(n.horizontal ? "scroll sh" : "scroll sv");
        attrs += " data-scroll=\"1\"";
        break;
    case Kind::lazyVGrid:
        addClass("grid");
        if (auto* m = n.mod(ModKind::grid)) {
            cur().set(Prop::gridTemplateColumns, put(m->argv("template")));
            cur().set(Prop::gap, put(m->argv("spacing"), "px"));
        }
        break;
    case Kind::list:
        addClass("list");
        if (auto* m = n.mod(ModKind::listStyle)) {
            addClass(" list-");
            addClass(m->argv("style"));
        }
        break;
    case Kind::section:
        t.tag = "section";
        addClass("sec");
        break;
    case Kind::text:
        t.tag = "span";
        addClass("t");
        t.leaf = true;
        break;
    case Kind::button:
    case Kind::navigationLink: {
        // A button with a composite label or row actions cannot be a <button>: HTML allows
        // no interactive content inside one.
        bool plain = n.kind == Kind::button && n.children.empty() && !x.leadingSwipe && !x.trailingSwipe && x.contextMenu.empty();
        t.tag = plain ? "button" : "div";
        addClass(n.kind == Kind::button ? "btn" : "navlink");
        if (auto* m = n.mod(ModKind::buttonStyle)) {
            addClass(" btn-");
            addClass(m->argv("style"));
        }
        if (n.role == ButtonRole::destructive) addClass(" destructive");
        attrs += plain ? " type=\"button\"" : " role=\"button\" tabindex=\"0\"";
        attrs += " data-a=\"tap\"";
        dataA = true;
        break;
    }
    case Kind::textField:
    case Kind::secureField:
    case Kind::textEditor: {
        bool multi = n.kind == Kind::textEditor || (n.mod(ModKind::axis) && n.mod(ModKind::axis)->argv("value") == "vertical");
        if (multi) {
            t.tag = "textarea";
            addClass("field multi");
            if (auto* m = n.mod(ModKind::lineLimit)) attrOut("rows", m->argv("min", "1"));
        } else {
            t.tag = "input";
            addClass("field");
            attrs += n.kind == Kind::secureField ? " type=\"password\"" : " type=\"text\"";
            attrOut("value", x.shown.text);
        }
        // A plain field draws nothing of its own: what holds it gives the look.
        if (auto* m = n.mod(ModKind::textFieldStyle); m && m->argv("style") == "plain") addClass(" plain");
        attrOut("placeholder", n.text);
        attrs += " data-a=\"input\"";
        dataA = true;
        if (n.mod(ModKind::autocapitalization)) attrs += " autocapitalize=\"off\"";
        if (n.mod(ModKind::autocorrectionDisabled)) attrs += " autocorrect=\"off\" spellcheck=\"false\"";
        if (auto* m = n.mod(ModKind::submitLabel)) attrOut("enterkeyhint", m->argv("label"));
        if (x.shown.focused) attrs += " data-focus=\"1\"";
        t.leaf = true;
        break;
    }
    case Kind::toggle:
        t.tag = "label";
        addClass("tg");
        t.leaf = true;
        break;
    case Kind::picker:
        t.tag = "select";
        addClass("picker");
        attrs += " data-a=\"choose\"";
        dataA = true;
        attrOut("aria-label", n.text);
        t.leaf = true;
        break;
    case Kind::menu:
        t.tag = "details";
        addClass("menu");
        break;
    case Kind::label:
        t.tag = "span";
        addClass("lbl");
        t.leaf = true;
        break;
    case Kind::progress: {
        t.tag = n.progressValue ? "progress" : "div";
        addClass(n.progressValue ? "progress" : "spinner");
        if (n.progressValue) {
            attrOut("value", std::to_string(*n.progressValue));
            attrs += " max=\"1\"";
        }
        attrs += " role=\"progressbar\"";
        if (!n.text.empty()) attrOut("aria-label", n.text);
        t.leaf = true;
        break;
    }
    case Kind::link:
        t.leaf = true;
        if (isAllowedLinkURL(n.url)) {
            t.tag = "a";
            addClass("link");
            attrOut("href", n.url);
            attrs += " target=\"_blank\" rel=\"noopener noreferrer\"";
        } else {
            t.tag = "span";
            addClass("link inert");
        }
        break;
    case Kind::image:
        t.leaf = true;
        t.tag = "span";
        if (!n.symbol.empty()) {
            addClass("sym");
            attrOut("data-symbol", n.symbol);
            attrs += " aria-hidden=\"true\"";
        } else if (auto* qr = n.mod(ModKind::qr)) {
            addClass("img qr");
            attrOut("title", qr->argv("payload"));
        } else if (auto& served = n.ext().servedImage; served && !served->url().empty()) {
            t.tag = "img";
            addClass("img");
            attrOut("src", served->url());
            attrs += " alt=\"\" draggable=\"false\"";
        } else {
            addClass("img ph");
        }
        break;
    case Kind::asyncImage:
        if (isAllowedImageURL(n.url)) {
            t.tag = "img";
            addClass("img");
            attrOut("src", n.url);
            attrs += " alt=\"\" loading=\"lazy\" referrerpolicy=\"no-referrer\"";
            t.leaf = true;
        } else {
            addClass("img ph");  // the placeholder phase the view chose
        }
        break;
    case Kind::shape:
        addClass("shape");
        if (auto* m = n.mod(ModKind::shape)) {
            int type = std::atoi(std::string(m->argv("type", "0")).c_str());
            auto r = m->argv("radius", "0");
            switch (type) {
            case 1: cur().set(Prop::borderRadius, put(r, "px")); break;
            case 2: cur().set(Prop::borderRadius, put("50%")); break;
            case 3: cur().set(Prop::borderRadius, put("9999px")); break;
            case 4: {
                auto c = [&](const char* k) { return m->argv(k) == "1" ? put(r, "px") : put("0"); };
                Range a = c("tl"), b = c("tr"), d = c("br"), e = c("bl");
                cur().set(Prop::borderRadius, put(view(a), " ", view(b), " ", view(d), " ", view(e)));
                break;
            }
            default: cur().set(Prop::borderRadius, put("0")); break;
            }
        }
        break;
    case Kind::gradient:
        addClass("shape");
        if (auto* m = n.mod(ModKind::gradient)) {
            Range v = put("linear-gradient(", gradientDirection(m->argv("start")));
            for (auto& c : m->colors) {
                scratch_ += ',';
                scratch_ += cssColor(c, ColorScheme::light);
            }
            scratch_ += ')';
            v.size = static_cast<std::uint32_t>(scratch_.size()) - v.start;
            cur().set(Prop::background, v);
        }
        break;
    case Kind::color: addClass("shape"); break;
    case Kind::navigationStack: addClass("nav"); break;
    case Kind::tabView: addClass("tabs"); break;
    case Kind::geometryReader: addClass("geo"); break;
    case Kind::platformPiece: addClass("piece"); break;
    }

    if (!n.accessibilityId.empty()) attrOut("data-testid", n.accessibilityId);
    if (!n.accessibilityLabel.empty()) attrOut("aria-label", n.accessibilityLabel);
    if (n.accessibilityHidden) attrs += " aria-hidden=\"true\"";
    if (!n.anchor.empty()) attrOut("data-anchor", n.anchor);
    if (n.effectiveDisabled && (t.tag == "button" || t.tag == "input" || t.tag == "textarea" || t.tag == "select"))
        attrs += " disabled";
    if (n.hidden) cur().set(Prop::visibility, put("hidden"));
    if (!n.hitTesting) cur().set(Prop::pointerEvents, put("none"));
    if (x.refresh) {
        attrs += " data-refresh=\"1\"";
        if (x.shown.refreshing) addClass(" refreshing");
    }
    if (!x.contextMenu.empty()) attrs += " data-ctx=\"1\"";
    if (x.leadingSwipe || x.trailingSwipe) addClass(" swipe-row");
    if (!x.taps.empty() || !x.longPresses.empty() || !x.drags.empty()) {
        if (!dataA) attrs += " data-a=\"tap\"";
        if (!x.longPresses.empty()) attrs += " data-long=\"1\"";
        // A gesture that starts on touch is reported while it moves.
        for (auto& g : x.drags)
            if (g.minimumDistance <= 0) {
                attrs += " data-press=\"1\"";
                break;
            }
    }
    if (x.dragPayload) attrs += " draggable=\"true\" data-drag=\"1\"";
    if (x.onDrop) attrs += " data-drop=\"1\"";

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
    auto px = [&](std::string_view v) { return v == "inf" ? put("100%") : put(v, "px"); };
    for (auto& m : n.mods) {
        switch (m.kind) {
                case ModKind::padding: {
            wrapIf(cur().has(Prop::padding) || cur().has(Prop::background) || cur().has(Prop::border) ||
                   cur().has(Prop::boxShadow) || cur().has(Prop::width) || cur().has(Prop::height));
            auto len = m.argv("length", "16");
            auto edges = m.argv("edges", "all");
            if (edges == "insets") {
                cur().set(Prop::padding, put(m.argv("top"), "px ", m.argv("trailing"), "px ", m.argv("bottom"), "px ",
                                             m.argv("leading"), "px"));
            } else if (edges == "all") {
                cur().set(Prop::padding, put(len, "px"));
            } else if (edges == "horizontal") {
                cur().set(Prop::padding, put("0 ", len, "px"));
            } else if (edges == "vertical") {
                cur().set(Prop::padding, put(len, "px 0"));
            } else {
                Prop side = edges == "leading"    ? Prop::paddingLeft
                            : edges == "trailing" ? Prop::paddingRight
                            : edges == "top"      ? Prop::paddingTop
                                                  : Prop::paddingBottom;
                cur().set(side, put(len, "px"));
            }
        break;
        }
        case ModKind::frame: {
            wrapIf(cur().has(Prop::width) || cur().has(Prop::height) || cur().has(Prop::background) || cur().has(Prop::border));
            if (m.has("width")) cur().set(Prop::width, px(m.argv("width")));
            if (m.has("height")) cur().set(Prop::height, px(m.argv("height")));
            if (m.has("minWidth")) cur().set(Prop::minWidth, px(m.argv("minWidth")));
            if (m.has("minHeight")) cur().set(Prop::minHeight, px(m.argv("minHeight")));
            // Growing is along the parent's axis or across it: the page's style knows the parent.
            if (m.has("maxWidth")) {
                if (m.argv("maxWidth") == "inf") cur().classes |= growX;
                else cur().set(Prop::maxWidth, px(m.argv("maxWidth")));
            }
            if (m.has("maxHeight")) {
                if (m.argv("maxHeight") == "inf") cur().classes |= growY;
                else cur().set(Prop::maxHeight, px(m.argv("maxHeight")));
            }
            auto a = m.argv("alignment");
            if (a != "center" && a != "") cur().set(Prop::justifyContent, put(flexAlign(a)));
        break;
        }
        case ModKind::background:
        case ModKind::fill:
        case ModKind::listRowBackground: {
            if (m.view) {
                if (m.kind == ModKind::fill) {
                    if (auto* g = m.view->mod(ModKind::gradient)) {
                        Range v = put("linear-gradient(to bottom");
                        for (auto& c : g->colors) {
                            scratch_ += ',';
                            scratch_ += cssColor(c, ColorScheme::light);
                        }
                        scratch_ += ')';
                        v.size = static_cast<std::uint32_t>(scratch_.size()) - v.start;
                        cur().set(Prop::background, v);
                    }
                } else if (m.view->visible) {
                    placed.push_back({layers.size() - 1, &m, false});
                }
            } else if (!m.colors.empty()) {
                wrapIf(cur().has(Prop::background));
                cur().set(Prop::background, put(cssColor(m.colors[0], ColorScheme::light)));
            }
        break;
        }
        case ModKind::overlay: {
            if (m.view && m.view->visible) placed.push_back({layers.size() - 1, &m, true});
        break;
        }
        case ModKind::foregroundColor: {
            if (m.colors.empty()) break;
            cur().set(Prop::color, put(cssColor(m.colors[0], ColorScheme::light)));
        break;
        }
        case ModKind::tint: {
            if (m.colors.empty()) break;
            cur().set(Prop::tint, put(cssColor(m.colors[0], ColorScheme::light)));
        break;
        }
        case ModKind::font: {
            if (m.has("style")) {
                auto style = m.argv("style");
                char buf[16];
                auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int>(fontSizeOf(style)));
                cur().set(Prop::fontSize, put(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), "px"));
                if (style == "headline") cur().set(Prop::fontWeight, put("600"));
            }
            if (m.has("size")) cur().set(Prop::fontSize, put(m.argv("size"), "px"));
            if (m.has("weight")) cur().set(Prop::fontWeight, put(weightOf(m.argv("weight"))));
            if (m.argv("design") == "monospaced") cur().set(Prop::fontFamily, put("ui-monospace,monospace"));
            if (m.argv("design") == "rounded") cur().set(Prop::fontFamily, put("ui-rounded,system-ui,sans-serif"));
        break;
        }
        case ModKind::bold: {
            cur().set(Prop::fontWeight, put("700"));
        break;
        }
        case ModKind::italic: {
            cur().set(Prop::fontStyle, put("italic"));
        break;
        }
        case ModKind::monospacedDigit: {
            cur().set(Prop::fontVariantNumeric, put("tabular-nums"));
        break;
        }
        case ModKind::lineLimit: {
            if (m.argv("max") == "1") {
                cur().set(Prop::whiteSpace, put("nowrap"));
                cur().set(Prop::overflow, put("hidden"));
                cur().set(Prop::textOverflow, put("ellipsis"));
            } else if (!m.has("min")) {
                cur().set(Prop::display, put("-webkit-box"));
                cur().set(Prop::lineClamp, put(m.argv("max")));
                cur().set(Prop::boxOrient, put("vertical"));
                cur().set(Prop::overflow, put("hidden"));
            }
        break;
        }
        case ModKind::lineSpacing: {
            cur().set(Prop::lineHeight, put("calc(1.25em + ", m.argv("value"), "px)"));
        break;
        }
        case ModKind::multilineTextAlignment: {
            auto a = m.argv("alignment");
            cur().set(Prop::textAlign, put(a == "leading" ? "left" : a == "trailing" ? "right" : "center"));
        break;
        }
        case ModKind::textSelection: {
            cur().set(Prop::userSelect, put(m.argv("enabled") == "1" ? "text" : "none"));
        break;
        }
        case ModKind::offset: {
            if (transformCount < transforms.size())
                transforms[transformCount++] = put("translate(", m.argv("x"), "px,", m.argv("y"), "px)");
        break;
        }
        case ModKind::scaleEffect: {
            if (transformCount < transforms.size()) transforms[transformCount++] = put("scale(", m.argv("value"), ")");
        break;
        }
        case ModKind::rotationEffect: {
            if (transformCount < transforms.size()) transforms[transformCount++] = put("rotate(", m.argv("degrees"), "deg)");
        break;
        }
        case ModKind::opacity: {
            cur().set(Prop::opacity, put(m.argv("value")));
        break;
        }
        case ModKind::blur: {
            cur().set(Prop::filter, put("blur(", m.argv("radius"), "px)"));
        break;
        }
        case ModKind::shadow: {
            if (m.colors.empty()) break;
            cur().set(Prop::boxShadow, put(m.argv("x"), "px ", m.argv("y"), "px ", m.argv("radius"), "px ",
                                           cssColor(m.colors[0], ColorScheme::light)));
        break;
        }
        case ModKind::clipShape: {
            int type = std::atoi(std::string(m.argv("type", "0")).c_str());
            auto r = m.argv("radius", "0");
            Range radius;
            switch (type) {
            case 1: radius = put(r, "px"); break;
            case 2: radius = put("50%"); break;
            case 3: radius = put("9999px"); break;
            case 4: {
                auto c = [&](const char* k) { return m.argv(k) == "1" ? put(r, "px") : put("0"); };
                Range a = c("tl"), b = c("tr"), d = c("br"), e = c("bl");
                radius = put(view(a), " ", view(b), " ", view(d), " ", view(e));
                break;
            }
            default: radius = put("0"); break;
            }
            cur().set(Prop::borderRadius, radius);
            cur().set(Prop::overflow, put("hidden"));
        break;
        }
        case ModKind::cornerRadius: {
            cur().set(Prop::borderRadius, put(m.argv("radius"), "px"));
            cur().set(Prop::overflow, put("hidden"));
        break;
        }
        case ModKind::clipped: {
            cur().set(Prop::overflow, put("hidden"));
        break;
        }
        case ModKind::stroke: {
            if (m.colors.empty()) break;
            wrapIf(cur().has(Prop::border));
            cur().set(Prop::border, put(m.argv("lineWidth"), "px ", m.has("dash") ? "dashed " : "solid ",
                                        cssColor(m.colors[0], ColorScheme::light)));
        break;
        }
        case ModKind::zIndex: {
            cur().set(Prop::zIndex, put(m.argv("value")));
        break;
        }
        case ModKind::aspectRatio: {
            cur().set(Prop::objectFit, put(m.argv("mode") == "fill" ? "cover" : "contain"));
            if (m.has("ratio")) cur().set(Prop::aspectRatio, put(m.argv("ratio")));
        break;
        }
        case ModKind::animation: {
            cur().set(Prop::transition, put("all ", m.argv("css")));
        break;
        }
        case ModKind::transition: {
            if (m.has("opacity")) cur().classes |= trFade;
            if (m.has("move")) {
                auto e = m.argv("move");
                cur().classes |= e == "top" ? trMoveTop : e == "bottom" ? trMoveBottom : e == "leading" ? trMoveLeading : trMoveTrailing;
            }
            if (m.has("scale")) cur().classes |= trScale;
        break;
        }
        case ModKind::listRowInsets: {
            cur().set(Prop::padding, put(m.argv("top"), "px ", m.argv("trailing"), "px ", m.argv("bottom"), "px ",
                                         m.argv("leading"), "px"));
        break;
        }
        case ModKind::listRowSeparatorHidden: {
            cur().classes |= nosep;
        break;
        }
        case ModKind::navigationBarHidden: {
            cur().classes |= navigationBarHidden;
        break;
        }
        case ModKind::tabBarHidden: {
            cur().classes |= tabBarHidden;
        break;
        }
        case ModKind::navigationBarBackButtonHidden: {
            cur().classes |= navigationBarBackButtonHidden;
        break;
        }
        case ModKind::fixedSize: {
            cur().set(Prop::flexShrink, put("0"));
        break;
        }
        case ModKind::minimumScaleFactor:
        case ModKind::truncationMode: {
            cur().set(Prop::textOverflow, put("ellipsis"));
            break;
        }
        case ModKind::other: default: break;
        }
    }
    if (transformCount) {
        Range all = put(view(transforms[0]));
        for (std::size_t i = 1; i < transformCount; ++i) {
            scratch_ += ' ';
            scratch_ += view(transforms[i]);
        }
        all.size = static_cast<std::uint32_t>(scratch_.size()) - all.start;
        layers.front().set(Prop::transform, all);
    }
    if (!placed.empty()) {
        // A picture's element holds nothing: what lies under or over it goes in a wrapper.
        if (t.tag == "img" && std::any_of(placed.begin(), placed.end(), [](const Placed& p) { return p.layer == 0; })) {
            layers.insert(layers.begin() + 1, StyleLayer{});
            for (auto& p : placed)
                ++p.layer;
        }
        for (auto& p : placed) layers[p.layer].set(Prop::position, put("relative"));
    }
    auto writePlaced = [&](std::size_t layer, bool overlay) {
        for (auto& p : placed)
            if (p.layer == layer && p.overlay == overlay) wrapped(*p.mod->view, overlay ? "ovl" : "bgv", p.mod->argv("alignment"));
    };

    auto writeStyle = [&](const StyleLayer& l) {
        for (auto& e : l.entries) {
            out_ += kPropNames[static_cast<int>(e.prop)];
            out_ += ':';
            appendEscapedHtml(out_, view(e.value));
            out_ += ';';
        }
    };
    auto writeClasses = [&](std::uint16_t bits) {
        for (int i = 0; bits; ++i, bits >>= 1)
            if (bits & 1) {
                out_ += ' ';
                out_ += kClassNames[i];
            }
    };

    // Wrappers, outermost first; the innermost layer is the node's own element.
    for (std::size_t i = layers.size(); i-- > 1;) {
        out_ += "<div class=\"mod";
        writeClasses(layers[i].classes);
        out_ += "\" style=\"";
        writeStyle(layers[i]);
        out_ += "\">";
    }
    const std::size_t wrappers = layers.size() - 1;
    out_ += '<';
    out_ += t.tag;
    keyAttr(n.key);
    out_ += " class=\"";
    appendEscapedHtml(out_, view(cls));
    writeClasses(layers.front().classes);
    out_ += '"';
    if (!layers.front().entries.empty()) {
        out_ += " style=\"";
        writeStyle(layers.front());
        out_ += '"';
    }
    out_ += attrs;
    out_ += '>';

    const bool voidTag = t.tag == "input";
    auto closeTag = [&] {
        if (!voidTag && t.tag != "img") {
            out_ += "</";
            out_ += t.tag;
            out_ += '>';
        }
        // A wrapper's own views go in last: writing them reuses this element's buffers.
        for (std::size_t i = 1; i <= wrappers; ++i) {
            if (!placed.empty()) {
                writePlaced(i, false);
                writePlaced(i, true);
            }
            out_ += "</div>";
        }
    };
    if (voidTag) {
        closeTag();
        return;
    }

    // Text before the children.
    switch (n.kind) {
    case Kind::text:
        if (n.runs.empty()) {
            appendEscapedHtml(out_, n.text);
        } else {
            bool snippet = n.mod(ModKind::snippet) != nullptr;
            for (auto& r : n.runs) {
                if (r.bold) out_ += snippet ? "<span class=\"hl\">" : "<b>";
                if (r.italic) out_ += "<i>";
                if (r.strikethrough) out_ += "<s>";
                if (r.code) out_ += "<code>";
                std::string style;
                if (r.color) style += "color:" + cssColor(*r.color, ColorScheme::light) + ";";
                if (r.underline) style += "text-decoration:underline;";
                bool link = !r.link.empty() && isAllowedLinkURL(r.link);
                if (link) {
                    out_ += "<a";
                    attr("href", r.link);
                    out_ += " target=\"_blank\" rel=\"noopener noreferrer\"";
                    if (!style.empty()) attr("style", style);
                    out_ += '>';
                } else if (!style.empty()) {
                    out_ += "<span";
                    attr("style", style);
                    out_ += '>';
                }
                appendEscapedHtml(out_, r.text);
                if (link) out_ += "</a>";
                else if (!style.empty()) out_ += "</span>";
                if (r.code) out_ += "</code>";
                if (r.strikethrough) out_ += "</s>";
                if (r.italic) out_ += "</i>";
                if (r.bold) out_ += snippet ? "</span>" : "</b>";
            }
        }
        break;
    case Kind::button:
    case Kind::navigationLink:
        if (n.children.empty()) {
            symbol(n.symbol);
            if (!n.text.empty()) {
                out_ += "<span class=\"bt\">";
                appendEscapedHtml(out_, n.text);
                out_ += "</span>";
            }
        }
        break;
    case Kind::textField:
    case Kind::secureField:
    case Kind::textEditor: appendEscapedHtml(out_, x.shown.text); break;
    case Kind::toggle:
        out_ += "<span class=\"tgl\">";
        appendEscapedHtml(out_, n.text);
        out_ += x.shown.on ? "</span><input type=\"checkbox\" data-a=\"toggle\" checked>" : "</span><input type=\"checkbox\" data-a=\"toggle\">";
        break;
    case Kind::picker:
        for (auto& o : n.options) {
            out_ += "<option";
            attr("value", o.label);
            if (o.selected) out_ += " selected";
            out_ += '>';
            appendEscapedHtml(out_, o.label);
            out_ += "</option>";
        }
        break;
    case Kind::menu:
        // The label is the summary; the items follow as children.
        out_ += "<summary>";
        if (!n.children.empty()) node(*n.children[0]);
        else appendEscapedHtml(out_, n.text);
        out_ += "</summary>";
        break;
    case Kind::label:
        symbol(n.symbol);
        out_ += "<span class=\"lt\">";
        appendEscapedHtml(out_, n.text);
        out_ += "</span>";
        break;
    case Kind::link: appendEscapedHtml(out_, n.text); break;
    case Kind::image:
        if (!n.symbol.empty()) appendEscapedHtml(out_, symbolGlyph(n.symbol));
        break;
    case Kind::platformPiece:
        out_ += "<div class=\"piece-name\">";
        appendEscapedHtml(out_, n.text);
        out_ += "</div>";
        break;
    default: break;
    }
    // A text area's content is its value: layers drawn behind or over it would become its text.
    if (t.tag == "textarea") {
        closeTag();
        return;
    }

    if (!placed.empty()) writePlaced(0, false);

    if (!t.leaf) {
        if (n.kind == Kind::navigationStack) {
            // The top level shows, with a bar when it has a title and does not hide it.
            const Node* top = nullptr;
            for (auto& c : n.children)
                if (c->visible) top = c.get();
            if (top) {
                auto& s = x.shown;
                if (!s.navBarHidden && (!s.navTitle.empty() || s.navDepth > 0)) navigationBar(n);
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
                if (!c->visible && c->materialized) continue;
                if (!c->materialized) {
                    // A lazy row outside the viewport keeps its place.
                    ++elements_;
                    out_ += "<div";
                    keyAttr(c->key);
                    out_ += " class=\"lazy\"";
                    if (c->rowHeight > 0) {
                        out_ += " style=\"height:";
                        char buf[24];
                        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int>(c->rowHeight));
                        out_.append(buf, r.ptr);
                        out_ += "px\"";
                    }
                    out_ += "></div>";
                    continue;
                }
                node(*c);
            }
        }
    }
    if (!placed.empty()) writePlaced(0, true);

    // Row actions travel with the row, hidden until the page opens them.
    if (x.leadingSwipe) rowActions(n, "sl");
    if (x.trailingSwipe) rowActions(n, "st");
    if (!x.contextMenu.empty()) rowActions(n, "cm");
    closeTag();
}

} // namespace zuno::ui
