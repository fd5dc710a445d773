#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Host.hpp"

namespace zuno::ui {

// A rendered page (or part of one) as markup.
struct HtmlElement {
    std::string key;
    std::string open;   // opening tag(s), escaped
    std::string text;   // escaped inner text before the children
    std::string close;  // closing tag(s)
    std::vector<HtmlElement> children;
};

// One patch of a redraw: replace an element whole; remove and insert some of an element's
// children, the others keeping their order (edit); or put all its children in a new order by
// key (children: `added` holds the markup of the new ones, keyed alike).
struct HtmlPatch {
    enum class Op { replace, children, edit };
    struct Insert {
        std::string key;
        std::string before;  // the key of the child it goes before; empty: at the end
        std::string html;
    };
    Op op = Op::replace;
    std::string key;
    std::string html;                                        // replace
    std::vector<std::string> order;                          // children: the new key order
    std::vector<std::pair<std::string, std::string>> added;  // children: key -> markup of new ones
    std::vector<std::string> removed;                        // edit: in this order,
    std::vector<Insert> inserted;                            //       then these, in this order
};

// Renders what a host shows as HTML. Every text and attribute is escaped; links open only
// for http, https, mailto and tel; images load only from http and https; no script comes
// from data. Output is written straight into the caller's string.
//
// A redraw is sent as patches: the previous render's tree and the current one are compared
// node by node, and only the subtrees that differ are written. Subtrees a redraw kept as
// they were (components whose bodies did not run) are passed over without a look.
class HtmlRenderer {
public:
    // The whole page of what the host shows.
    void writePage(const Host& host, std::string& out) const;
    std::string page(const Host& host) const;
    // One node's element with everything below it.
    void writeNode(const Node& n, std::string& out) const;

    // The patches from what the host showed before its latest render to what it shows now.
    // Call it from the host's render observer (the previous tree lives only that long).
    std::vector<HtmlPatch> patches(const Host& host) const;
    // The same as a page message, {"t":"patch","seq":N,"ops":[...]}, appended to `out`;
    // false (and nothing appended) when nothing changed.
    bool writePatchMessage(const Host& host, std::uint64_t seq, std::string& out) const;
    // {"t":"full","seq":N,"html":"<the page>"}
    void writeFullMessage(const Host& host, std::uint64_t seq, std::string& out) const;

    // Elements written by the latest call.
    std::size_t elementsWritten() const { return written_; }

    // The page as one element (for callers that take markup as an element).
    HtmlElement render(const Host& host) const;
    HtmlElement renderNode(const Node& n, const Host* host) const;
    static std::string toHtml(const HtmlElement& e);
    static void appendHtml(std::string& out, const HtmlElement& e);
    static std::string patchesToJson(const std::vector<HtmlPatch>& patches);

private:
    mutable std::size_t written_ = 0;
    mutable std::string appearance_;  // the page root's look as last written
};

// A JSON string literal of the text, with ill-formed UTF-8 replaced by U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

} // namespace zuno::ui
