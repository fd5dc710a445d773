/*
 * Turns what a host shows into a whole page or into patches, and encodes either as a JSON message.
 * HtmlWriter produces the markup and HtmlPatcher picks the parts that differ; the code here drives
 * them and does the JSON quoting. The patch calls compare the root's current look with
 * appearance_, which writePage alone stores, so writing a page for another purpose moves that
 * baseline too. When the patcher asks for the whole page, both patch calls go back through
 * writePage, which renews the stored look.
 */
#include "platform/ui/HtmlRenderer.hpp"

#include <array>
#include <charconv>
#include <cstring>

#include "platform/foundation/Utf8.hpp"
#include "platform/ui/HtmlPatcher.hpp"
#include "platform/ui/HtmlWriter.hpp"

namespace zuno::ui {

namespace {

void appendNumber(std::string& out, std::uint64_t v) {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and its
    // error code needs no check.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The bytes a character's escape adds to it in a JSON string.
constexpr std::array<std::uint8_t, 256> kEscapeExtra = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 5;  // \u00XX
    // Has to follow the loop: newline, return and tab are below 0x20 and would otherwise keep 5,
    // while their short escapes add one byte.
    t['\n'] = t['\r'] = t['\t'] = t['"'] = t['\\'] = 1;
    return t;
}();

// Sized first, then written in place: a page's markup quotes every attribute, and appending
// around each quote cost more than the copying.
void appendJsonEscaped(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    // The table and the switch below must agree, as the writes through p are not bounds-checked.
    // For the four bytes a, quote, b, newline the extra is 2, so six bytes are made and six are
    // written.
    std::size_t extra = 0;
    for (unsigned char c : text) extra += kEscapeExtra[c];
    const std::size_t start = out.size();
    out.resize(start + text.size() + extra);
    char* p = out.data() + start;
    if (extra == 0) {
        std::memcpy(p, text.data(), text.size());
        return;
    }
    for (unsigned char c : text) {
        // Bytes from 0x80 up have no extra and pass through unchanged, which keeps multi-byte
        // UTF-8 sequences whole.
        if (!kEscapeExtra[c]) {
            *p++ = static_cast<char>(c);
            continue;
        }
        *p++ = '\\';
        switch (c) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        default:
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
            *p++ = hex[c >> 4];
            *p++ = hex[c & 0xf];
        }
    }
}

using Added = std::vector<std::pair<std::string_view, std::string_view>>;
// Views only: the strings they point into must outlive the appendOp call.
struct Inserted {
    std::string_view key, before, html;
};

// Shared by writePatchMessage and patchesToJson, so both give an operation the same JSON form. The
// kind decides which arguments are read; the others may be empty.
void appendOp(std::string& out, HtmlPatch::Op kind, std::string_view key, std::string_view html,
              const std::vector<std::string>& order, const Added& added, const std::vector<std::string>& removed,
              const std::vector<Inserted>& inserted) {
    out += kind == HtmlPatch::Op::replace ? "{\"op\":\"replace\",\"k\":"
           : kind == HtmlPatch::Op::edit  ? "{\"op\":\"edit\",\"k\":"
                                          : "{\"op\":\"children\",\"k\":";
    appendJsonString(out, key);
    if (kind == HtmlPatch::Op::replace) {
        out += ",\"html\":";
        appendJsonString(out, html);
        out += '}';
        return;
    }
    if (kind == HtmlPatch::Op::edit) {
        out += ",\"remove\":[";
        for (std::size_t i = 0; i < removed.size(); ++i) {
            if (i) out += ',';
            appendJsonString(out, removed[i]);
        }
        out += "],\"insert\":[";
        // Each insertion is an array of key, before and html; an empty before is still written, as
        // "", and puts the child at the end.
        for (std::size_t i = 0; i < inserted.size(); ++i) {
            out += i ? ",[" : "[";
            appendJsonString(out, inserted[i].key);
            out += ',';
            appendJsonString(out, inserted[i].before);
            out += ',';
            appendJsonString(out, inserted[i].html);
            out += ']';
        }
        out += "]}";
        return;
    }
    out += ",\"order\":[";
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i) out += ',';
        appendJsonString(out, order[i]);
    }
    out += "],\"add\":{";
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (i) out += ',';
        appendJsonString(out, added[i].first);
        out += ':';
        appendJsonString(out, added[i].second);
    }
    out += "}}";
}

} // namespace

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    // A text frame must be UTF-8, or the page's socket closes.
    if (isValidUtf8(text)) appendJsonEscaped(out, text);
    else appendJsonEscaped(out, decodeUtf8Lenient(text));
    out += '"';
}

void HtmlRenderer::writePage(const Host& host, std::string& out) const {
    HtmlWriter w(out);
    appearance_ = appearanceVariables();
    w.rootOpen(appearance_, host.config().colorScheme);
    // Only the tree's first child is drawn. With no tree or an empty one, the root holds just the
    // layers.
    if (host.tree() && !host.tree()->children.empty()) w.node(*host.tree()->children[0]);
    for (auto& l : host.layers()) w.layer(l);
    w.rootClose();
    written_ = w.elements();
}

std::string HtmlRenderer::page(const Host& host) const {
    std::string out;
    writePage(host, out);
    return out;
}

void HtmlRenderer::writeNode(const Node& n, std::string& out) const {
    HtmlWriter w(out);
    w.node(n);
    written_ = w.elements();
}

// Returns patches that own their strings, where writePatchMessage encodes straight from the
// patcher's buffer.
std::vector<HtmlPatch> HtmlRenderer::patches(const Host& host) const {
    auto vars = appearanceVariables();
    HtmlPatcher p(host, vars != appearance_);
    p.run();
    written_ = p.elementsWritten();
    std::vector<HtmlPatch> out;
    if (p.whole()) {
        HtmlPatch whole;
        // The key the root element carries in its markup; op stays at its default, replace.
        // writePage then overwrites the element count taken from the patcher.
        whole.key = "app";
        writePage(host, whole.html);
        out.push_back(std::move(whole));
        return out;
    }
    for (auto& op : p.ops()) {
        HtmlPatch patch;
        patch.op = op.op;
        patch.key = op.key;
        // Copied because markup() returns a view into the patcher's buffer, which goes when this
        // call returns.
        patch.html = std::string(p.markup(op.html));
        patch.order = op.order;
        for (auto& [k, m] : op.added) patch.added.emplace_back(k, std::string(p.markup(m)));
        patch.removed = op.removed;
        for (auto& i : op.inserted) patch.inserted.push_back({i.key, i.before, std::string(p.markup(i.html))});
        out.push_back(std::move(patch));
    }
    return out;
}

bool HtmlRenderer::writePatchMessage(const Host& host, std::uint64_t seq, std::string& out) const {
    auto vars = appearanceVariables();
    HtmlPatcher p(host, vars != appearance_);
    p.run();
    written_ = p.elementsWritten();
    if (p.whole()) {
        writeFullMessage(host, seq, out);
        return true;
    }
    // Tested before the first append, so out is untouched when false is returned.
    if (p.ops().empty()) return false;
    out += "{\"t\":\"patch\",\"seq\":";
    appendNumber(out, seq);
    out += ",\"ops\":[";
    // Both lists are cleared and refilled for each operation, which keeps their capacity. Their
    // views stay good because p outlives the loop and writes no more markup after run().
    Added added;
    std::vector<Inserted> inserted;
    for (std::size_t i = 0; i < p.ops().size(); ++i) {
        auto& op = p.ops()[i];
        if (i) out += ',';
        added.clear();
        for (auto& [k, m] : op.added) added.emplace_back(k, p.markup(m));
        inserted.clear();
        for (auto& x : op.inserted) inserted.push_back({x.key, x.before, p.markup(x.html)});
        appendOp(out, op.op, op.key, p.markup(op.html), op.order, added, op.removed, inserted);
    }
    out += "]}";
    return true;
}

void HtmlRenderer::writeFullMessage(const Host& host, std::uint64_t seq, std::string& out) const {
    // The page needs a string of its own first, since it has to be escaped as a whole before it
    // can go into the message.
    std::string html;
    writePage(host, html);
    out += "{\"t\":\"full\",\"seq\":";
    appendNumber(out, seq);
    out += ",\"html\":";
    appendJsonString(out, html);
    out += '}';
}

HtmlElement HtmlRenderer::render(const Host& host) const {
    HtmlElement root;
    root.key = "app";
    // The whole markup goes into open, with text, children and close left empty, so toHtml gives
    // back exactly the page.
    writePage(host, root.open);
    return root;
}

HtmlElement HtmlRenderer::renderNode(const Node& n, const Host*) const {
    HtmlElement e;
    // The writer draws the shown node in place of n, so the key is taken from that one to match
    // the element's data-k.
    e.key = shownNode(n).key().str();
    writeNode(n, e.open);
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

// Carries no seq, and an empty list still gives a message, with an empty ops array, where
// writePatchMessage would return false.
std::string HtmlRenderer::patchesToJson(const std::vector<HtmlPatch>& patches) {
    std::string out = "{\"t\":\"patch\",\"ops\":[";
    Added added;
    std::vector<Inserted> inserted;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        auto& p = patches[i];
        if (i) out += ',';
        // Turns the owned string pairs into views on the caller's patches, so no markup is copied
        // before it is escaped.
        added.assign(p.added.begin(), p.added.end());
        inserted.clear();
        for (auto& x : p.inserted) inserted.push_back({x.key, x.before, x.html});
        appendOp(out, p.op, p.key, p.html, p.order, added, p.removed, inserted);
    }
    out += "]}";
    return out;
}

} // namespace zuno::ui
