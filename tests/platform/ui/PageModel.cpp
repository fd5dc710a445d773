/*
 * Reads markup into a tree of tags and text, edits that tree by keyed patches and joins it back
 * into one string. The constructor parses the first page under a body element of its own; apply
 * then finds each patch's target by its data-k value, and the markup a patch brings goes through
 * the same parser. Parents own their children, while parent links and lookups are raw pointers,
 * good only until the subtree they point into is dropped. Patches run in sequence, each on the
 * result of the one before, and an unknown target throws.
 */
#include "tests/platform/ui/PageModel.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace zuno::ui::testing {

// An element with its tags as written, or (no tag) a run of text.
struct PageModel::Element {
    std::string open, close, text;
    // The data-k value, by which patches address the element; empty for text and for wrappers.
    std::string key;
    std::string id;
    Element* parent = nullptr;
    std::vector<std::unique_ptr<Element>> kids;

    bool isText() const { return open.empty(); }
    // Tags go out exactly as they were read; a void element has an empty close, so nothing follows
    // its tag.
    void write(std::string& out) const {
        if (isText()) {
            out += text;
            return;
        }
        out += open;
        for (auto& k : kids) k->write(out);
        out += close;
    }
    Element* find(std::string_view k) {
        if (key == k) return this;
        for (auto& c : kids)
            if (auto* f = c->find(k)) return f;
        return nullptr;
    }
    // Collects keyed descendants of every depth in document order, without the element itself;
    // apply sorts out which of them are its own children.
    void keyed(std::vector<Element*>& out) {
        for (auto& c : kids) {
            if (!c->key.empty()) out.push_back(c.get());
            c->keyed(out);
        }
    }
};

namespace {

using Element = PageModel::Element;

// The leading space keeps "id" from matching inside "data-id". The value starts name length + 3
// past that space (space, equals sign, quote): 5 for id. A missing attribute and an empty one both
// give "".
std::string attribute(std::string_view tag, std::string_view name) {
    auto at = tag.find(" " + std::string(name) + "=\"");
    if (at == std::string_view::npos) return {};
    at += name.size() + 3;
    return std::string(tag.substr(at, tag.find('"', at) - at));
}

// Parses markup the renderer wrote: quoted attributes, <input> and <img> the void elements.
std::vector<std::unique_ptr<Element>> parse(std::string_view html) {
    std::vector<std::unique_ptr<Element>> top;
    // The elements still waiting for their end tag, outermost first. The raw pointers hold because
    // moving a unique_ptr into kids does not move the Element.
    std::vector<Element*> open;
    auto add = [&](std::unique_ptr<Element> e) -> Element* {
        auto* raw = e.get();
        if (open.empty()) {
            top.push_back(std::move(e));
        } else {
            e->parent = open.back();
            open.back()->kids.push_back(std::move(e));
        }
        return raw;
    };
    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            auto end = html.find('<', i);
            if (end == std::string_view::npos) end = html.size();
            auto t = std::make_unique<Element>();
            t->text = std::string(html.substr(i, end - i));
            add(std::move(t));
            i = end;
            continue;
        }
        // Attribute values never hold '>' unescaped.
        auto end = html.find('>', i);
        if (end == std::string_view::npos) throw std::runtime_error("unterminated tag");
        auto tag = html.substr(i, end + 1 - i);
        i = end + 1;
        if (tag[1] == '/') {
            if (open.empty()) throw std::runtime_error("stray end tag " + std::string(tag));
            // An end tag closes whatever was opened last; its name is not compared.
            open.back()->close = std::string(tag);
            open.pop_back();
            continue;
        }
        auto e = std::make_unique<Element>();
        e->open = std::string(tag);
        e->key = attribute(tag, "data-k");
        e->id = attribute(tag, "id");
        bool isVoid = tag.starts_with("<input") || tag.starts_with("<img");
        auto* raw = add(std::move(e));
        // A void element gets no end tag: if pushed, it would take its following siblings as
        // children and the next end tag as its own.
        if (!isVoid) open.push_back(raw);
    }
    if (!open.empty()) throw std::runtime_error("unclosed element " + open.back()->open);
    return top;
}

// Gives the first element and drops everything around it. Its parent stays null until the caller
// links it in.
std::unique_ptr<Element> fragment(std::string_view html) {
    auto nodes = parse(html);
    for (auto& n : nodes)
        if (!n->isText()) return std::move(n);
    throw std::runtime_error("no element in " + std::string(html));
}

// The outermost markup of a keyed element: its wrappers carry no key.
Element* topOf(Element* e) {
    while (e->parent && e->parent->key.empty() && e->id != "app") e = e->parent;
    return e;
}

// Ownership passes to the caller, so ignoring the result destroys the subtree. The element must
// have a parent.
std::unique_ptr<Element> detach(Element* e) {
    auto& siblings = e->parent->kids;
    for (auto it = siblings.begin(); it != siblings.end(); ++it)
        if (it->get() == e) {
            auto owned = std::move(*it);
            siblings.erase(it);
            owned->parent = nullptr;
            return owned;
        }
    throw std::runtime_error("not a child");
}

void append(Element* parent, std::unique_ptr<Element> e) {
    e->parent = parent;
    parent->kids.push_back(std::move(e));
}

} // namespace

PageModel::PageModel(std::string_view appHtml) : root_(std::make_unique<Element>()) {
    root_->open = "<body>";
    root_->close = "</body>";
    append(root_.get(), fragment(appHtml));
}

// Defined here because destroying the unique_ptr needs Element complete, and the header only
// declares it.
PageModel::~PageModel() = default;

void PageModel::apply(const std::vector<HtmlPatch>& patches) {
    for (auto& op : patches) {
        Element* el = root_->find(op.key);
        if (!el) throw std::runtime_error("patch for a missing element " + op.key);
        if (op.op == HtmlPatch::Op::replace) {
            // Wrappers are replaced together with their element. topOf stops at the id "app",
            // since root_ has no key either and would pass for a wrapper.
            Element* t = topOf(el);
            Element* parent = t->parent;
            auto& siblings = parent->kids;
            for (auto& s : siblings)
                if (s.get() == t) {
                    s = fragment(op.html);
                    s->parent = parent;
                }
            continue;
        }
        // As the page script does: keyed children by their outermost markup, first seen wins.
        std::vector<Element*> keyed;
        el->keyed(keyed);
        std::map<std::string, Element*> have;
        for (auto* c : keyed) {
            Element* t = topOf(c);
            // An element nested in another keyed one climbs only as far as that one, so its parent
            // is not el and it is left out.
            if (t->parent == el) have.emplace(c->key, t);
        }
        if (op.op == HtmlPatch::Op::edit) {
            for (auto& k : op.removed)
                if (auto it = have.find(k); it != have.end()) {
                    detach(it->second);
                    have.erase(it);
                }
            for (auto& ins : op.inserted) {
                auto e = fragment(ins.html);
                auto* raw = e.get();
                // An empty or unknown before key puts the new element at the end.
                auto before = ins.before.empty() ? have.end() : have.find(ins.before);
                e->parent = el;
                if (before == have.end()) {
                    el->kids.push_back(std::move(e));
                } else {
                    auto at = std::find_if(el->kids.begin(), el->kids.end(), [&](auto& k) { return k.get() == before->second; });
                    el->kids.insert(at, std::move(e));
                }
                // Lets a later insertion of the same patch go before this one.
                have[ins.key] = raw;
            }
            continue;
        }
        // Those not in the order go, the rest are appended in order (new ones from `added`).
        std::map<std::string, std::string> added(op.added.begin(), op.added.end());
        std::map<std::string, bool> want;
        for (auto& k : op.order) want[k] = true;
        // The dropped entries stay in have with dangling pointers, but the loop below looks up
        // only keys from the order.
        for (auto& [k, t] : have)
            if (!want.count(k)) detach(t);
        // Moving each child to the end in turn leaves them in order: from a, b, c with order c, a,
        // b is already gone, then a, c becomes c, a. A key found in neither map is skipped.
        for (auto& k : op.order) {
            auto it = have.find(k);
            if (it != have.end()) {
                append(el, detach(it->second));
            } else if (auto a = added.find(k); a != added.end()) {
                append(el, fragment(a->second));
            }
        }
    }
}

std::string PageModel::html() const {
    std::string out;
    for (auto& k : root_->kids) k->write(out);
    return out;
}

} // namespace zuno::ui::testing
