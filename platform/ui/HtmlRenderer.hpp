#pragma once
#include <string>
#include <vector>

#include "platform/ui/Host.hpp"

namespace zuno::ui {

// One element of the rendered page, keyed by its node's identity so a redraw can be sent as
// patches of the elements that changed.
struct HtmlElement {
    std::string key;
    std::string open;   // opening tag(s), escaped
    std::string text;   // escaped inner text before the children
    std::string close;  // closing tag(s)
    std::vector<HtmlElement> children;
};

// One patch of a redraw: replace an element whole, or reorder/insert/remove an element's
// children by key (then `html` holds the new children's markup, keyed alike).
struct HtmlPatch {
    enum class Op { replace, children };
    Op op = Op::replace;
    std::string key;
    std::string html;                                        // replace
    std::vector<std::string> order;                          // children: the new key order
    std::vector<std::pair<std::string, std::string>> added;  // children: key -> markup of new ones
};

// Renders what a host shows as HTML. Every text and attribute is escaped; links open only
// for http, https, mailto and tel; images load only from http and https; no script comes
// from data.
class HtmlRenderer {
public:
    HtmlElement render(const Host& host) const;
    static std::string toHtml(const HtmlElement& e);
    static void appendHtml(std::string& out, const HtmlElement& e);
    // The patches that turn `before` into `after` (same root key).
    static std::vector<HtmlPatch> diff(const HtmlElement& before, const HtmlElement& after);
    static std::string patchesToJson(const std::vector<HtmlPatch>& patches);

    HtmlElement renderNode(const Node& n, const Host* host) const;
};

} // namespace zuno::ui
