#include "platform/ui/HtmlRenderer.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/ui/Appearance.hpp"
#include "platform/ui/HtmlEscape.hpp"
#include "platform/ui/Symbols.hpp"

namespace zuno::ui {

namespace {

std::string px(const std::string& v) {
    if (v == "inf") return "100%";
    return v + "px";
}

double fontSizeOf(const std::string& style) {
    static const std::map<std::string, double> sizes = {
        {"largeTitle", 34}, {"title", 28}, {"title2", 22}, {"title3", 20}, {"headline", 17}, {"body", 17},
        {"callout", 16},    {"subheadline", 15}, {"footnote", 13}, {"caption", 12}, {"caption2", 11}};
    auto it = sizes.find(style);
    return it == sizes.end() ? 17 : it->second;
}

std::string weightOf(const std::string& w) {
    static const std::map<std::string, std::string> weights = {
        {"ultraLight", "200"}, {"thin", "200"}, {"light", "300"},    {"regular", "400"}, {"medium", "500"},
        {"semibold", "600"},   {"bold", "700"}, {"heavy", "800"},    {"black", "900"}};
    auto it = weights.find(w);
    return it == weights.end() ? "400" : it->second;
}

std::string flexAlign(const std::string& a) {
    if (a == "leading" || a == "top" || a == "topLeading" || a == "bottomLeading") return "flex-start";
    if (a == "trailing" || a == "bottom" || a == "topTrailing" || a == "bottomTrailing") return "flex-end";
    if (a == "firstTextBaseline") return "baseline";
    return "center";
}

std::string shapeRadius(const Mod& m) {
    int type = std::atoi(m.arg("type", "0").c_str());
    std::string r = m.arg("radius", "0") + "px";
    switch (type) {
    case 1: return r;                     // rounded rectangle
    case 2: return "50%";                 // circle
    case 3: return "9999px";              // capsule
    case 4: {                             // selective corners
        auto c = [&](const char* k) { return m.arg(k) == "1" ? r : std::string("0"); };
        return c("tl") + " " + c("tr") + " " + c("br") + " " + c("bl");
    }
    default: return "0";
    }
}

// CSS declarations of one wrapper layer.
struct Layer {
    std::vector<std::pair<std::string, std::string>> css;
    std::set<std::string> classes;
    bool has(const std::string& p) const {
        for (auto& [k, v] : css)
            if (k == p) return true;
        return false;
    }
    void set(const std::string& p, const std::string& v) {
        for (auto& [k, val] : css)
            if (k == p) {
                val = v;
                return;
            }
        css.emplace_back(p, v);
    }
    std::string style() const {
        std::string s;
        for (auto& [k, v] : css) s += k + ":" + v + ";";
        return s;
    }
};

std::string attr(const std::string& name, const std::string& value) { return " " + name + "=\"" + escapeHtml(value) + "\""; }

void applyFont(Layer& l, const Mod& m) {
    if (m.has("style")) {
        l.set("font-size", std::to_string(static_cast<int>(fontSizeOf(m.arg("style")))) + "px");
        if (m.arg("style") == "headline") l.set("font-weight", "600");
    }
    if (m.has("size")) l.set("font-size", m.arg("size") + "px");
    if (m.has("weight")) l.set("font-weight", weightOf(m.arg("weight")));
    if (m.arg("design") == "monospaced") l.set("font-family", "ui-monospace,monospace");
    if (m.arg("design") == "rounded") l.set("font-family", "ui-rounded,system-ui,sans-serif");
}

// The appearance proxies the app set at start-up, as CSS variables on the page root.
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

} // namespace

HtmlElement HtmlRenderer::render(const Host& host) const {
    HtmlElement root;
    root.key = "app";
    const std::string vars = appearanceVariables();
    root.open = "<div id=\"app\" data-k=\"app\" class=\"app\"" + (vars.empty() ? std::string() : attr("style", vars)) + ">";
    root.close = "</div>";
    if (host.tree() && !host.tree()->children.empty()) root.children.push_back(renderNode(*host.tree()->children[0], &host));
    static const char* names[] = {"sheet", "cover", "alert", "dialog", "popover"};
    for (auto& l : host.layers()) {
        auto& p = l.presenter->presentations[l.index];
        HtmlElement layer;
        layer.key = "L" + l.presenter->key + "-" + std::to_string(l.index);
        std::string cls = std::string("layer ") + names[static_cast<int>(l.style)];
        layer.open = "<div" + attr("data-k", layer.key) + attr("class", cls) + attr("data-layer", names[static_cast<int>(l.style)]) + ">";
        layer.close = "</div>";
        if (l.style == Presentation::Style::alert || l.style == Presentation::Style::confirmationDialog) {
            HtmlElement box;
            box.key = layer.key + "b";
            box.open = "<div" + attr("data-k", box.key) + " class=\"alert-box\" role=\"alertdialog\">";
            box.close = "</div>";
            box.text = "<div class=\"alert-title\">" + escapeHtml(p.title) + "</div>";
            if (!p.message.empty()) box.text += "<div class=\"alert-message\">" + escapeHtml(p.message) + "</div>";
            for (auto& b : p.buttons) {
                HtmlElement be;
                be.key = b->key;
                std::string role = b->role == ButtonRole::destructive ? " destructive" : b->role == ButtonRole::cancel ? " cancel" : "";
                be.open = "<button type=\"button\"" + attr("data-k", b->key) + " data-a=\"alert\"" + attr("class", "alert-btn" + role) + ">";
                be.text = escapeHtml(b->text);
                be.close = "</button>";
                box.children.push_back(std::move(be));
            }
            layer.children.push_back(std::move(box));
        } else {
            bool blocked = p.interactiveDismissDisabled;
            if (l.style != Presentation::Style::fullScreenCover && !blocked)
                layer.text = "<div class=\"backdrop\" data-a=\"dismiss\"></div>";
            HtmlElement panel;
            panel.key = layer.key + "p";
            panel.open = "<div" + attr("data-k", panel.key) + " class=\"panel\">";
            panel.close = "</div>";
            if (p.dragIndicator || (l.style == Presentation::Style::sheet && !blocked))
                panel.text = "<div class=\"grabber\" data-a=\"dismiss\" title=\"dismiss\"></div>";
            if (l.content) panel.children.push_back(renderNode(*l.content, &host));
            layer.children.push_back(std::move(panel));
        }
        root.children.push_back(std::move(layer));
    }
    return root;
}

HtmlElement HtmlRenderer::renderNode(const Node& n, const Host* host) const {
    if (n.kind == Kind::component && n.children.size() == 1) return renderNode(*n.children[0], host);

    HtmlElement e;
    e.key = n.key;
    std::string tag = "div";
    std::string extraAttrs;
    Layer base;
    std::string cls;
    bool leaf = false;

    auto addSymbol = [&](const std::string& symbol) {
        if (symbol.empty()) return;
        e.text += "<span class=\"sym\"" + attr("data-symbol", symbol) + " aria-hidden=\"true\">" +
                  escapeHtml(std::string(symbolGlyph(symbol))) + "</span>";
    };

    switch (n.kind) {
    case Kind::empty:
        cls = "empty";
        break;
    case Kind::group:
        cls = "grp";
        break;
    case Kind::vstack:
    case Kind::lazyVStack:
    case Kind::hstack:
    case Kind::zstack: {
        cls = n.kind == Kind::hstack ? "h" : n.kind == Kind::zstack ? "z" : "v";
        if (auto* m = n.mod("stack")) {
            if (m->has("spacing")) base.set("gap", m->arg("spacing") + "px");
            auto a = m->arg("alignment");
            if (n.kind == Kind::zstack) {
                base.set("place-items", flexAlign(a) == "flex-start" ? "start" : flexAlign(a) == "flex-end" ? "end" : "center");
            } else if (a != "center") {
                base.set("align-items", flexAlign(a));
            }
        }
        break;
    }
    case Kind::spacer:
        cls = "sp";
        if (auto* m = n.mod("minLength")) base.set("min-height", m->arg("value") + "px");
        break;
    case Kind::divider:
        cls = "dv";
        break;
    case Kind::scrollView:
        cls = n.horizontal ? "scroll sh" : "scroll sv";
        extraAttrs += " data-scroll=\"1\"";
        break;
    case Kind::lazyVGrid:
        cls = "grid";
        if (auto* m = n.mod("grid")) {
            base.set("grid-template-columns", m->arg("template"));
            base.set("gap", m->arg("spacing") + "px");
        }
        break;
    case Kind::list:
        cls = "list";
        if (auto* m = n.mod("listStyle")) cls += " list-" + m->arg("style");
        break;
    case Kind::section:
        tag = "section";
        cls = "sec";
        break;
    case Kind::text: {
        tag = "span";
        cls = "t";
        leaf = true;
        if (n.runs.empty()) {
            e.text = escapeHtml(n.text);
        } else {
            bool snippet = n.mod("snippet") != nullptr;
            for (auto& r : n.runs) {
                std::string open, close;
                if (r.bold) {
                    open += snippet ? "<span class=\"hl\">" : "<b>";
                    close = (snippet ? "</span>" : "</b>") + close;
                }
                if (r.italic) {
                    open += "<i>";
                    close = "</i>" + close;
                }
                if (r.strikethrough) {
                    open += "<s>";
                    close = "</s>" + close;
                }
                if (r.code) {
                    open += "<code>";
                    close = "</code>" + close;
                }
                std::string style;
                if (r.color) style += "color:" + cssColor(*r.color, ColorScheme::light) + ";";
                if (r.underline) style += "text-decoration:underline;";
                if (!r.link.empty() && isAllowedLinkURL(r.link)) {
                    open += "<a" + attr("href", r.link) + " target=\"_blank\" rel=\"noopener noreferrer\"" +
                            (style.empty() ? "" : attr("style", style)) + ">";
                    close = "</a>" + close;
                } else if (!style.empty()) {
                    open += "<span" + attr("style", style) + ">";
                    close = "</span>" + close;
                }
                e.text += open + escapeHtml(r.text) + close;
            }
        }
        break;
    }
    case Kind::button:
    case Kind::navigationLink: {
        // A button with a composite label or row actions cannot be a <button>: HTML allows
        // no interactive content inside one.
        bool plain = n.kind == Kind::button && n.children.empty() && !n.leadingSwipe && !n.trailingSwipe &&
                     n.contextMenu.empty();
        tag = plain ? "button" : "div";
        cls = n.kind == Kind::button ? "btn" : "navlink";
        if (auto* m = n.mod("buttonStyle")) cls += " btn-" + m->arg("style");
        if (n.role == ButtonRole::destructive) cls += " destructive";
        extraAttrs += plain ? " type=\"button\"" : " role=\"button\" tabindex=\"0\"";
        extraAttrs += " data-a=\"tap\"";
        if (n.children.empty()) {
            addSymbol(n.symbol);
            if (!n.text.empty()) e.text += "<span class=\"bt\">" + escapeHtml(n.text) + "</span>";
        }
        break;
    }
    case Kind::textField:
    case Kind::secureField:
    case Kind::textEditor: {
        bool multi = n.kind == Kind::textEditor || (n.mod("axis") && n.mod("axis")->arg("value") == "vertical");
        std::string value = n.textGet ? (*n.textGet)() : std::string();
        if (multi) {
            tag = "textarea";
            cls = "field multi";
            e.text = escapeHtml(value);
            if (auto* m = n.mod("lineLimit")) extraAttrs += attr("rows", m->arg("min", "1"));
        } else {
            tag = "input";
            cls = "field";
            extraAttrs += n.kind == Kind::secureField ? " type=\"password\"" : " type=\"text\"";
            extraAttrs += attr("value", value);
        }
        extraAttrs += attr("placeholder", n.text) + " data-a=\"input\"";
        if (n.mod("autocapitalization")) extraAttrs += " autocapitalize=\"off\"";
        if (n.mod("autocorrectionDisabled")) extraAttrs += " autocorrect=\"off\" spellcheck=\"false\"";
        if (auto* m = n.mod("submitLabel")) extraAttrs += attr("enterkeyhint", m->arg("label"));
        if (n.focusIsSet && n.focusIsSet()) extraAttrs += " data-focus=\"1\"";
        leaf = true;
        break;
    }
    case Kind::toggle: {
        tag = "label";
        cls = "tg";
        bool on = n.boolGet && (*n.boolGet)();
        e.text = "<span class=\"tgl\">" + escapeHtml(n.text) + "</span><input type=\"checkbox\" data-a=\"toggle\"" +
                 std::string(on ? " checked" : "") + ">";
        leaf = true;
        break;
    }
    case Kind::picker: {
        tag = "select";
        cls = "picker";
        extraAttrs += " data-a=\"choose\"" + attr("aria-label", n.text);
        for (auto& o : n.options)
            e.text += "<option" + attr("value", o.label) + (o.selected ? " selected" : "") + ">" + escapeHtml(o.label) + "</option>";
        leaf = true;
        break;
    }
    case Kind::menu: {
        tag = "details";
        cls = "menu";
        // The label is the summary; the items follow as children.
        std::string label;
        if (!n.children.empty()) label = toHtml(renderNode(*n.children[0], host));
        else label = escapeHtml(n.text);
        e.text = "<summary>" + label + "</summary>";
        HtmlElement items;
        items.key = n.key + "i";
        items.open = "<div" + attr("data-k", items.key) + " class=\"menu-items\">";
        items.close = "</div>";
        for (auto& item : n.menuItems) items.children.push_back(renderNode(*item, host));
        e.children.push_back(std::move(items));
        break;
    }
    case Kind::label:
        tag = "span";
        cls = "lbl";
        addSymbol(n.symbol);
        e.text += "<span class=\"lt\">" + escapeHtml(n.text) + "</span>";
        leaf = true;
        break;
    case Kind::progress:
        tag = n.progressValue ? "progress" : "div";
        cls = n.progressValue ? "progress" : "spinner";
        if (n.progressValue) extraAttrs += attr("value", std::to_string(*n.progressValue)) + " max=\"1\"";
        extraAttrs += " role=\"progressbar\"";
        if (!n.text.empty()) extraAttrs += attr("aria-label", n.text);
        leaf = true;
        break;
    case Kind::link:
        leaf = true;
        if (isAllowedLinkURL(n.url)) {
            tag = "a";
            cls = "link";
            extraAttrs += attr("href", n.url) + " target=\"_blank\" rel=\"noopener noreferrer\"";
        } else {
            tag = "span";
            cls = "link inert";
        }
        e.text = escapeHtml(n.text);
        break;
    case Kind::image:
        leaf = true;
        tag = "span";
        if (!n.symbol.empty()) {
            cls = "sym";
            extraAttrs += attr("data-symbol", n.symbol) + " aria-hidden=\"true\"";
            e.text = escapeHtml(std::string(symbolGlyph(n.symbol)));
        } else if (auto* qr = n.mod("qr")) {
            cls = "img qr";
            extraAttrs += attr("title", qr->arg("payload"));
        } else {
            cls = "img ph";
        }
        break;
    case Kind::asyncImage:
        if (isAllowedImageURL(n.url)) {
            tag = "img";
            cls = "img";
            extraAttrs += attr("src", n.url) + " alt=\"\" loading=\"lazy\" referrerpolicy=\"no-referrer\"";
            leaf = true;
        } else {
            cls = "img ph";  // the placeholder phase the view chose
        }
        break;
    case Kind::shape:
        cls = "shape";
        if (auto* m = n.mod("shape")) base.set("border-radius", shapeRadius(*m));
        break;
    case Kind::gradient: {
        cls = "shape";
        if (auto* m = n.mod("gradient")) {
            std::string stops;
            for (auto& c : m->colors) stops += "," + cssColor(c, ColorScheme::light);
            auto dir = [](const std::string& a) {
                if (a == "top") return std::string("to bottom");
                if (a == "bottom") return std::string("to top");
                if (a == "leading") return std::string("to right");
                if (a == "trailing") return std::string("to left");
                if (a == "topLeading") return std::string("to bottom right");
                if (a == "topTrailing") return std::string("to bottom left");
                return std::string("to bottom");
            };
            base.set("background", "linear-gradient(" + dir(m->arg("start")) + stops + ")");
        }
        break;
    }
    case Kind::color:
        cls = "shape";
        break;
    case Kind::navigationStack:
        cls = "nav";
        break;
    case Kind::tabView:
        cls = "tabs";
        break;
    case Kind::geometryReader:
        cls = "geo";
        break;
    case Kind::platformPiece:
        cls = "piece";
        e.text = "<div class=\"piece-name\">" + escapeHtml(n.text) + "</div>";
        break;
    case Kind::component:
        cls = "grp";
        break;
    }

    if (!n.accessibilityId.empty()) extraAttrs += attr("data-testid", n.accessibilityId);
    if (!n.accessibilityLabel.empty()) extraAttrs += attr("aria-label", n.accessibilityLabel);
    if (n.accessibilityHidden) extraAttrs += " aria-hidden=\"true\"";
    if (!n.anchor.empty()) extraAttrs += attr("data-anchor", n.anchor);
    bool disabled = false;
    for (auto* p = &n; p; p = p->parent)
        if (p->disabled) disabled = true;
    if (disabled && (tag == "button" || tag == "input" || tag == "textarea" || tag == "select")) extraAttrs += " disabled";
    if (n.hidden) base.set("visibility", "hidden");
    if (!n.hitTesting) base.set("pointer-events", "none");
    if (n.refresh) {
        extraAttrs += " data-refresh=\"1\"";
        if (host && host->isRefreshing(&n)) cls += " refreshing";
    }
    if (!n.contextMenu.empty()) extraAttrs += " data-ctx=\"1\"";
    if (n.leadingSwipe || n.trailingSwipe) cls += " swipe-row";
    if (!n.taps.empty() || !n.longPresses.empty() || !n.drags.empty()) {
        if (extraAttrs.find("data-a=") == std::string::npos) extraAttrs += " data-a=\"tap\"";
        if (!n.longPresses.empty()) extraAttrs += " data-long=\"1\"";
        // A gesture that starts on touch is reported while it moves.
        for (auto& g : n.drags)
            if (g.minimumDistance <= 0) {
                extraAttrs += " data-press=\"1\"";
                break;
            }
    }
    if (n.dragPayload) extraAttrs += " draggable=\"true\" data-drag=\"1\"";
    if (n.onDrop) extraAttrs += " data-drop=\"1\"";

    // Modifiers, in order. A modifier that would overwrite what an earlier one set starts a
    // wrapper layer around what is there so far, as the platform's modifiers nest.
    std::vector<Layer> layers{base};
    std::vector<const Node*> backgrounds, overlays;
    auto cur = [&]() -> Layer& { return layers.back(); };
    auto wrapIf = [&](bool cond) {
        if (cond) layers.emplace_back();
    };
    std::vector<std::string> transforms;
    for (auto& m : n.mods) {
        const std::string& name = m.name;
        if (name == "padding") {
            wrapIf(cur().has("padding") || cur().has("background") || cur().has("border") || cur().has("box-shadow") ||
                   cur().has("width") || cur().has("height"));
            auto len = m.arg("length", "16") + "px";
            auto edges = m.arg("edges", "all");
            if (edges == "insets") {
                cur().set("padding", m.arg("top") + "px " + m.arg("trailing") + "px " + m.arg("bottom") + "px " + m.arg("leading") + "px");
            } else if (edges == "all") {
                cur().set("padding", len);
            } else if (edges == "horizontal") {
                cur().set("padding", "0 " + len);
            } else if (edges == "vertical") {
                cur().set("padding", len + " 0");
            } else {
                std::string side = edges == "leading" ? "left" : edges == "trailing" ? "right" : edges;
                cur().set("padding-" + side, len);
            }
        } else if (name == "frame") {
            wrapIf(cur().has("width") || cur().has("height") || cur().has("background") || cur().has("border"));
            if (m.has("width")) cur().set("width", px(m.arg("width")));
            if (m.has("height")) cur().set("height", px(m.arg("height")));
            if (m.has("minWidth")) cur().set("min-width", px(m.arg("minWidth")));
            if (m.has("minHeight")) cur().set("min-height", px(m.arg("minHeight")));
            if (m.has("maxWidth")) {
                if (m.arg("maxWidth") == "inf") cur().set("align-self", "stretch"), cur().set("flex-grow", "1");
                else cur().set("max-width", px(m.arg("maxWidth")));
            }
            if (m.has("maxHeight")) {
                if (m.arg("maxHeight") == "inf") cur().set("flex-grow", "1");
                else cur().set("max-height", px(m.arg("maxHeight")));
            }
            auto a = m.arg("alignment");
            if (a != "center" && a != "") cur().set("justify-content", flexAlign(a));
        } else if (name == "background" || name == "fill" || name == "listRowBackground") {
            if (m.view) {
                if (name == "fill") {
                    auto* g = m.view->mod("gradient");
                    if (g) {
                        std::string stops;
                        for (auto& c : g->colors) stops += "," + cssColor(c, ColorScheme::light);
                        cur().set("background", "linear-gradient(to bottom" + stops + ")");
                    }
                } else {
                    backgrounds.push_back(m.view.get());
                }
            } else if (!m.colors.empty()) {
                wrapIf(cur().has("background"));
                cur().set("background", cssColor(m.colors[0], ColorScheme::light));
            }
        } else if (name == "overlay") {
            if (m.view) overlays.push_back(m.view.get());
        } else if (name == "foregroundColor" && !m.colors.empty()) {
            cur().set("color", cssColor(m.colors[0], ColorScheme::light));
        } else if (name == "tint" && !m.colors.empty()) {
            cur().set("--tint", cssColor(m.colors[0], ColorScheme::light));
        } else if (name == "font") {
            applyFont(cur(), m);
        } else if (name == "bold") {
            cur().set("font-weight", "700");
        } else if (name == "italic") {
            cur().set("font-style", "italic");
        } else if (name == "monospacedDigit") {
            cur().set("font-variant-numeric", "tabular-nums");
        } else if (name == "lineLimit") {
            if (m.arg("max") == "1") {
                cur().set("white-space", "nowrap");
                cur().set("overflow", "hidden");
                cur().set("text-overflow", "ellipsis");
            } else if (!m.has("min")) {
                cur().set("display", "-webkit-box");
                cur().set("-webkit-line-clamp", m.arg("max"));
                cur().set("-webkit-box-orient", "vertical");
                cur().set("overflow", "hidden");
            }
        } else if (name == "lineSpacing") {
            cur().set("line-height", "calc(1.25em + " + m.arg("value") + "px)");
        } else if (name == "multilineTextAlignment") {
            auto a = m.arg("alignment");
            cur().set("text-align", a == "leading" ? "left" : a == "trailing" ? "right" : "center");
        } else if (name == "textSelection") {
            cur().set("user-select", m.arg("enabled") == "1" ? "text" : "none");
        } else if (name == "offset") {
            transforms.push_back("translate(" + m.arg("x") + "px," + m.arg("y") + "px)");
        } else if (name == "scaleEffect") {
            transforms.push_back("scale(" + m.arg("value") + ")");
        } else if (name == "rotationEffect") {
            transforms.push_back("rotate(" + m.arg("degrees") + "deg)");
        } else if (name == "opacity") {
            cur().set("opacity", m.arg("value"));
        } else if (name == "blur") {
            cur().set("filter", "blur(" + m.arg("radius") + "px)");
        } else if (name == "shadow" && !m.colors.empty()) {
            cur().set("box-shadow", m.arg("x") + "px " + m.arg("y") + "px " + m.arg("radius") + "px " +
                                        cssColor(m.colors[0], ColorScheme::light));
        } else if (name == "clipShape") {
            cur().set("border-radius", shapeRadius(m));
            cur().set("overflow", "hidden");
        } else if (name == "cornerRadius") {
            cur().set("border-radius", m.arg("radius") + "px");
            cur().set("overflow", "hidden");
        } else if (name == "clipped") {
            cur().set("overflow", "hidden");
        } else if (name == "stroke" && !m.colors.empty()) {
            wrapIf(cur().has("border"));
            cur().set("border", m.arg("lineWidth") + "px " + (m.has("dash") ? "dashed " : "solid ") +
                                    cssColor(m.colors[0], ColorScheme::light));
        } else if (name == "zIndex") {
            cur().set("z-index", m.arg("value"));
        } else if (name == "aspectRatio") {
            cur().set("object-fit", m.arg("mode") == "fill" ? "cover" : "contain");
            if (m.has("ratio")) cur().set("aspect-ratio", m.arg("ratio"));
        } else if (name == "animation") {
            cur().set("transition", "all " + m.arg("css"));
        } else if (name == "transition") {
            if (m.has("opacity")) cur().classes.insert("tr-fade");
            if (m.has("move")) cur().classes.insert("tr-move-" + m.arg("move"));
            if (m.has("scale")) cur().classes.insert("tr-scale");
        } else if (name == "listRowInsets") {
            cur().set("padding", m.arg("top") + "px " + m.arg("trailing") + "px " + m.arg("bottom") + "px " + m.arg("leading") + "px");
        } else if (name == "listRowSeparatorHidden") {
            cur().classes.insert("nosep");
        } else if (name == "navigationBarHidden" || name == "tabBarHidden" || name == "navigationBarBackButtonHidden") {
            cur().classes.insert(name);
        } else if (name == "fixedSize") {
            cur().set("flex-shrink", "0");
        } else if (name == "minimumScaleFactor" || name == "truncationMode") {
            cur().set("text-overflow", "ellipsis");
        }
    }
    if (!transforms.empty()) {
        std::string t;
        for (auto& x : transforms) t += (t.empty() ? "" : " ") + x;
        layers.front().set("transform", t);
    }
    if (!backgrounds.empty() || !overlays.empty()) layers.front().set("position", "relative");

    // Innermost layer is the node's own element.
    std::string own = "<" + tag + attr("data-k", n.key);
    std::string classes = cls;
    for (auto& c : layers.front().classes) classes += " " + c;
    if (!classes.empty()) own += attr("class", classes);
    auto st = layers.front().style();
    if (!st.empty()) own += attr("style", st);
    own += extraAttrs + ">";
    bool voidTag = tag == "input" || tag == "hr";
    std::string openWrap, closeWrap;
    for (std::size_t i = layers.size(); i-- > 1;) {
        std::string c = "mod";
        for (auto& x : layers[i].classes) c += " " + x;
        openWrap += "<div" + attr("class", c) + attr("style", layers[i].style()) + ">";
        closeWrap = "</div>" + closeWrap;
    }
    e.open = openWrap + own;
    e.close = (voidTag ? std::string() : "</" + tag + ">") + closeWrap;
    if (voidTag) {
        e.text.clear();
        return e;
    }
    // A text area's content is its value: layers drawn behind or over it would become its text.
    if (tag == "textarea") return e;

    auto childEl = [&](const Node* c, const char* cls2) {
        HtmlElement x = renderNode(*c, host);
        x.open = std::string("<div class=\"") + cls2 + "\">" + x.open;
        x.close += "</div>";
        return x;
    };
    for (auto* b : backgrounds)
        if (b->visible) e.children.push_back(childEl(b, "bgv"));

    if (!leaf) {
        if (n.kind == Kind::navigationStack) {
            // The top level shows, with a bar when it has a title and does not hide it.
            const Node* top = nullptr;
            for (auto& c : n.children)
                if (c->visible) top = c.get();
            if (top) {
                std::string title;
                bool barHidden = false;
                std::function<void(const Node*, int)> scan = [&](const Node* x, int depth) {
                    if (depth > 6) return;
                    if (auto* m = x->mod("navigationTitle"); m && title.empty()) title = m->arg("title");
                    if (x->mod("navigationBarHidden")) barHidden = true;
                    for (auto& c : x->children) scan(c.get(), depth + 1);
                };
                scan(top, 0);
                if (!barHidden && (!title.empty() || n.navStack->depth() > 0)) {
                    HtmlElement bar;
                    bar.key = n.key + "bar";
                    bar.open = "<div" + attr("data-k", bar.key) + " class=\"navbar\">";
                    bar.close = "</div>";
                    if (n.navStack->depth() > 0) bar.text += "<button type=\"button\" class=\"back\" data-a=\"back\">\u2039</button>";
                    bar.text += "<span class=\"navtitle\">" + escapeHtml(title) + "</span>";
                    e.children.push_back(std::move(bar));
                }
                e.children.push_back(renderNode(*top, host));
            }
        } else if (n.kind == Kind::tabView) {
            bool barHidden = false;
            const Node* sel = nullptr;
            for (auto& c : n.children)
                if (c->visible) sel = c.get();
            if (host && sel) {
                for (auto* v : host->visibleNodes()) {
                    bool inside = false;
                    for (auto* p = v; p; p = p->parent)
                        if (p == sel) inside = true;
                    if (inside && v->mod("tabBarHidden")) barHidden = true;
                }
            }
            if (sel) e.children.push_back(renderNode(*sel, host));
            if (!barHidden) {
                HtmlElement bar;
                bar.key = n.key + "tabs";
                bar.open = "<nav" + attr("data-k", bar.key) + " class=\"tabbar\">";
                bar.close = "</nav>";
                for (std::size_t i = 0; i < n.children.size(); ++i) {
                    auto* item = n.children[i]->mod("tabItem");
                    if (!item) continue;
                    bar.text += "<button type=\"button\" data-a=\"tab\"" + attr("data-i", std::to_string(i)) +
                                attr("class", n.children[i]->visible ? "tab on" : "tab") + ">";
                    bar.text += "<span class=\"sym\">" + escapeHtml(std::string(symbolGlyph(item->arg("symbol")))) + "</span>";
                    bar.text += "<span class=\"tabt\">" + escapeHtml(item->arg("title")) + "</span>";
                    if (auto* b = n.children[i]->mod("badge")) bar.text += "<span class=\"badge\">" + escapeHtml(b->arg("value")) + "</span>";
                    bar.text += "</button>";
                }
                e.children.push_back(std::move(bar));
            }
        } else if (n.kind != Kind::menu) {
            for (auto& c : n.children) {
                if (!c->visible && c->materialized) continue;
                if (!c->materialized) {
                    // A lazy row outside the viewport keeps its place.
                    HtmlElement ph;
                    ph.key = c->key;
                    double h = c->rowHeight;
                    ph.open = "<div" + attr("data-k", c->key) + " class=\"lazy\"" + (h > 0 ? attr("style", "height:" + std::to_string(static_cast<int>(h)) + "px") : std::string()) + ">";
                    ph.close = "</div>";
                    e.children.push_back(std::move(ph));
                    continue;
                }
                e.children.push_back(renderNode(*c, host));
            }
        }
    }
    for (auto* o : overlays)
        if (o->visible) e.children.push_back(childEl(o, "ovl"));

    // Row actions travel with the row, hidden until the page opens them.
    auto actions = [&](const std::vector<NodePtr>& items, const std::string& suffix, const std::string& cls2) {
        HtmlElement box;
        box.key = n.key + suffix;
        box.open = "<div" + attr("data-k", box.key) + attr("class", cls2) + ">";
        box.close = "</div>";
        for (auto& b : items) box.children.push_back(renderNode(*b, host));
        e.children.push_back(std::move(box));
    };
    if (n.leadingSwipe) actions(n.leadingSwipe->buttons, "sl", "swipe-actions lead");
    if (n.trailingSwipe) actions(n.trailingSwipe->buttons, "st", "swipe-actions trail");
    if (!n.contextMenu.empty()) actions(n.contextMenu, "cm", "ctx-menu");
    return e;
}

void HtmlRenderer::appendHtml(std::string& out, const HtmlElement& e) {
    out += e.open;
    out += e.text;
    for (auto& c : e.children) appendHtml(out, c);
    out += e.close;
}

std::string HtmlRenderer::toHtml(const HtmlElement& e) {
    std::string out;
    appendHtml(out, e);
    return out;
}

namespace {
void diffInto(const HtmlElement& a, const HtmlElement& b, std::vector<HtmlPatch>& out) {
    if (a.key != b.key || a.open != b.open || a.text != b.text || a.close != b.close) {
        HtmlPatch p;
        p.op = HtmlPatch::Op::replace;
        p.key = a.key;
        p.html = HtmlRenderer::toHtml(b);
        out.push_back(std::move(p));
        return;
    }
    bool sameKeys = a.children.size() == b.children.size();
    for (std::size_t i = 0; sameKeys && i < a.children.size(); ++i)
        if (a.children[i].key != b.children[i].key) sameKeys = false;
    if (sameKeys) {
        for (std::size_t i = 0; i < a.children.size(); ++i) diffInto(a.children[i], b.children[i], out);
        return;
    }
    std::map<std::string, const HtmlElement*> before;
    for (auto& c : a.children) before[c.key] = &c;
    HtmlPatch p;
    p.op = HtmlPatch::Op::children;
    p.key = b.key;
    std::vector<std::pair<const HtmlElement*, const HtmlElement*>> kept;
    for (auto& c : b.children) {
        p.order.push_back(c.key);
        auto it = before.find(c.key);
        if (it == before.end()) {
            p.added.emplace_back(c.key, HtmlRenderer::toHtml(c));
        } else {
            kept.emplace_back(it->second, &c);
        }
    }
    out.push_back(std::move(p));
    for (auto& [x, y] : kept) diffInto(*x, *y, out);
}
} // namespace

std::vector<HtmlPatch> HtmlRenderer::diff(const HtmlElement& before, const HtmlElement& after) {
    std::vector<HtmlPatch> out;
    diffInto(before, after, out);
    return out;
}

std::string HtmlRenderer::patchesToJson(const std::vector<HtmlPatch>& patches) {
    nlohmann::json ops = nlohmann::json::array();
    for (auto& p : patches) {
        if (p.op == HtmlPatch::Op::replace) {
            ops.push_back({{"op", "replace"}, {"k", p.key}, {"html", p.html}});
        } else {
            nlohmann::json added = nlohmann::json::object();
            for (auto& [k, h] : p.added) added[k] = h;
            ops.push_back({{"op", "children"}, {"k", p.key}, {"order", p.order}, {"add", added}});
        }
    }
    return nlohmann::json{{"t", "patch"}, {"ops", ops}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace zuno::ui
