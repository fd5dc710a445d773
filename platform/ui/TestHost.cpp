/*
 * Drives a Host without a screen, on a manual clock, for tests. An action finds its target among
 * the visible nodes with a Query, passes it to the host and then runs the main executor until
 * idle, so the next read sees the finished redraw. Readers such as texts(), presented() and
 * alertTitle() look at the host's current nodes and layers and settle nothing. Node pointers
 * belong to the host's tree, so look a node up again after an action instead of holding on to it.
 */
#include "platform/ui/TestHost.hpp"

#include "platform/async/MainExecutor.hpp"
#include "platform/ui/TextDump.hpp"

namespace zuno::ui {

// An empty field places no condition and the filled ones must all hold, so a default Query matches
// whatever node it is given. Comparison is for the whole string: "Save" does not match "Save as".
bool Query::matches(const Node& n) const {
    if (!id.empty() && n.accessibilityId != id) return false;
    if (!text.empty() && n.text != text) return false;
    if (!symbol.empty() && n.symbol != symbol) return false;
    if (!label.empty() && n.more().accessibilityLabel != label) return false;
    if (kind && n.kind != *kind) return false;
    return true;
}

std::string Query::describe() const {
    std::string s;
    if (!id.empty()) s += "id=" + id + " ";
    if (!text.empty()) s += "text=\"" + text + "\" ";
    if (!symbol.empty()) s += "symbol=" + symbol + " ";
    if (!label.empty()) s += "label=\"" + label + "\" ";
    if (kind) s += std::string("kind=") + kindName(*kind);
    return s;
}

TestHost::TestHost(std::shared_ptr<Component> root, EnvironmentValues env, HostConfig config)
    : clock_(std::make_shared<ManualClock>()) {
    // The manual clock goes in before the host is built, so time read during the first render
    // already comes from it.
    setClock(clock_);
    clearTransactionAnimation();
    host_ = std::make_unique<Host>(std::move(root), config, std::move(env));
    settle();
}

TestHost::~TestHost() {
    host_.reset();
    // Cancelled view tasks finish unwinding before the clock goes.
    runUntilIdle();
    setClock(nullptr);
}

void TestHost::advance(std::chrono::steady_clock::duration d) {
    // The clock moves in one step and the work runs afterwards; code that must see intermediate
    // times needs several smaller advances.
    clock_->advance(d);
    settle();
}

void TestHost::settle() { runUntilIdle(); }

bool TestHost::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // Qualified, because the plain name would find this member instead of the free function.
    return zuno::runUntil(done, limit);
}

std::vector<Node*> TestHost::findAll(const Query& q) const {
    std::vector<Node*> out;
    // Component nodes are passed over whatever the query says, so asking for Kind::component finds
    // nothing.
    for (auto* n : host_->visibleNodes())
        if (n->kind != Kind::component && q.matches(*n)) out.push_back(n);
    return out;
}

Node* TestHost::find(const Query& q) const {
    // With several matches the first in the host's visible order wins; no ambiguity is reported.
    auto all = findAll(q);
    return all.empty() ? nullptr : all.front();
}

Node& TestHost::get(const Query& q) const {
    if (auto* n = find(q)) return *n;
    // The tree dump goes into the message, so a failed lookup shows what was there instead.
    throw NotFound("no visible node with " + q.describe() + "\n" + dump());
}

std::string TestHost::valueOf(const Query& q) const {
    auto& n = get(q);
    // A text getter comes before a Boolean one, and both before the node's drawn text, so a
    // control reports its bound value at this moment, not the one it was last drawn with.
    if (n.ext().textGet) return (*n.ext().textGet)();
    if (n.ext().boolGet) return (*n.ext().boolGet)() ? "on" : "off";
    return n.text.str();
}

std::vector<std::string> TestHost::texts() const {
    std::vector<std::string> out;
    for (auto* n : host_->visibleNodes())
        if (n->kind == Kind::text) out.emplace_back(n->text);
    return out;
}

// Evaluates the action, lookup included, before settling, since settling may redraw and replace
// nodes. The result is the host's answer from before the settle. It returns from the enclosing
// function, so nothing after it runs.
#define ZUNO_ACT(expr) \
    do {               \
        bool ok = expr; \
        settle();      \
        return ok;     \
    } while (0)

bool TestHost::tap(const Query& q) { ZUNO_ACT(host_->tap(&get(q), 1)); }
bool TestHost::doubleTap(const Query& q) { ZUNO_ACT(host_->tap(&get(q), 2)); }
bool TestHost::doubleTap(const Query& q, TapLocation at) { ZUNO_ACT(host_->tap(&get(q), 2, at)); }
void TestHost::resizeWindow(double width, double height) {
    host_->setViewport(width, height);
    settle();
}
bool TestHost::longPress(const Query& q, double s) {
    // The node is looked up once and used for both press and release, which works because nothing
    // settles in between. The release is sent just for a press the host took.
    Node* n = &get(q);
    const bool taken = host_->longPress(n, s);
    if (taken) host_->longPressEnded(n);
    settle();
    return taken;
}
bool TestHost::longPressHold(const Query& q, double s) { ZUNO_ACT(host_->longPress(&get(q), s)); }
bool TestHost::longPressRelease(const Query& q) { ZUNO_ACT(host_->longPressEnded(&get(q))); }
bool TestHost::type(const Query& q, const std::string& t) { ZUNO_ACT(host_->setText(&get(q), t)); }
bool TestHost::submit(const Query& q) { ZUNO_ACT(host_->submit(&get(q))); }
bool TestHost::toggle(const Query& q) {
    // The new value is the opposite of what the getter gives now: a control reading true is set to
    // false. A node with no Boolean getter returns false without settling.
    auto& n = get(q);
    if (!n.ext().boolGet) return false;
    ZUNO_ACT(host_->setToggle(&n, !(*n.ext().boolGet)()));
}
bool TestHost::choose(const Query& q, const std::string& o) { ZUNO_ACT(host_->choose(&get(q), o)); }
bool TestHost::swipeAction(const Query& row, const std::string& l) { ZUNO_ACT(host_->swipeAction(&get(row), l)); }
bool TestHost::fullSwipe(const Query& row, Edge e) { ZUNO_ACT(host_->fullSwipe(&get(row), e)); }
bool TestHost::contextMenu(const Query& q, const std::string& l) { ZUNO_ACT(host_->contextMenuItem(&get(q), l)); }
bool TestHost::drag(const Query& q, DragValue v, int steps) { ZUNO_ACT(host_->drag(&get(q), v, steps)); }
bool TestHost::dragChange(const Query& q, DragValue v) { ZUNO_ACT(host_->dragChanged(&get(q), v)); }
bool TestHost::dragEnd(const Query& q, DragValue v) { ZUNO_ACT(host_->dragEnded(&get(q), v)); }
bool TestHost::pinch(const Query& q, double scale) { ZUNO_ACT(host_->magnify(&get(q), scale)); }
bool TestHost::pinchChange(const Query& q, double scale) { ZUNO_ACT(host_->magnifyChanged(&get(q), scale)); }
bool TestHost::pinchEnd(const Query& q, double scale) { ZUNO_ACT(host_->magnifyEnded(&get(q), scale)); }
bool TestHost::pullToRefresh(const Query& q) { ZUNO_ACT(host_->pullToRefresh(&get(q))); }
bool TestHost::dismissSheet() { ZUNO_ACT(host_->dismissTopLayer()); }
bool TestHost::alertButton(const std::string& l) { ZUNO_ACT(host_->alertButton(l)); }
bool TestHost::goBack() { ZUNO_ACT(host_->goBack()); }
bool TestHost::swipeBack() { ZUNO_ACT(host_->swipeBack()); }
bool TestHost::selectTab(const std::string& t) { ZUNO_ACT(host_->selectTab(t)); }

bool TestHost::completePiece(const std::string& name, const std::vector<std::string>& items) {
    // The macro returns at the first piece of that name, even when the host refuses it, so the
    // loop does not go on over nodes a settle may have replaced.
    for (auto* n : host_->visibleNodes())
        if (n->more().piece && n->more().piece->name == name) ZUNO_ACT(host_->completePiece(n, items));
    return false;
}

#undef ZUNO_ACT

bool TestHost::dragAndDrop(const Query& source, const std::vector<Query>& over) {
    if (over.empty()) return false;
    if (!host_->dragBegan(&get(source))) return false;
    settle();
    // Each target is looked up anew because the settle before it may have redrawn the tree. For
    // targets A and B the order is begin, enter A, enter B, drop on B, with a settle after each.
    for (const auto& target : over) {
        if (!host_->dropEntered(&get(target))) return false;
        settle();
    }
    bool taken = host_->dropDragged(&get(over.back()));
    settle();
    return taken;
}

bool TestHost::isRefreshing(const Query& q) const { return host_->isRefreshing(&get(q)); }

void TestHost::scroll(const Query& q, double offset) {
    host_->scrollTo(&get(q), offset);
    settle();
}

std::vector<std::string> TestHost::swipeLabels(const Query& row, Edge edge) const {
    std::vector<std::string> out;
    // Walks from the node up through its parents, so a query may name a text inside the row. The
    // nearest node with actions on that edge decides; those further out are not added.
    for (Node* p = &get(row); p; p = p->parent) {
        auto& s = edge == Edge::leading ? p->ext().leadingSwipe : p->ext().trailingSwipe;
        if (!s) continue;
        for (auto& b : s->buttons) out.emplace_back(b->text);
        break;
    }
    return out;
}

std::vector<std::string> TestHost::contextMenuLabels(const Query& q) const {
    std::vector<std::string> out;
    // The nearest non-empty menu ends the walk, even if it holds no buttons; its other entries are
    // left out.
    for (Node* p = &get(q); p; p = p->parent) {
        if (p->ext().contextMenu.empty()) continue;
        for (auto& b : p->ext().contextMenu)
            if (b->kind == Kind::button) out.emplace_back(b->text);
        break;
    }
    return out;
}

std::vector<std::string> TestHost::shownContextMenu() const {
    std::vector<std::string> out;
    // The host gives an identity, not a node, so the menu's owner is searched for among the
    // visible nodes; if it is not there, the list is empty.
    const auto identity = host_->shownContextMenu();
    if (!identity) return out;
    for (Node* n : host_->visibleNodes())
        if (n->identity == *identity) {
            for (auto& b : n->ext().contextMenu)
                if (b->kind == Kind::button) out.emplace_back(b->text);
            break;
        }
    return out;
}

std::vector<Presentation::Style> TestHost::presented() const {
    std::vector<Presentation::Style> out;
    for (auto& l : host_->layers()) out.push_back(l.style);
    return out;
}

namespace {
const Presentation* topAlert(const Host& h) {
    // Goes from the last layer back and skips other styles, so an alert beneath a sheet is still
    // found. The pointer leads into the presenter node's own list, so use it before anything
    // redraws.
    for (auto it = h.layers().rbegin(); it != h.layers().rend(); ++it)
        if (it->style == Presentation::Style::alert || it->style == Presentation::Style::confirmationDialog)
            return &it->presenter->ext().presentations[it->index];
    return nullptr;
}
} // namespace

std::optional<std::string> TestHost::alertTitle() const {
    auto* p = topAlert(*host_);
    return p ? std::optional<std::string>(p->title) : std::nullopt;
}
std::optional<std::string> TestHost::alertMessage() const {
    auto* p = topAlert(*host_);
    return p ? std::optional<std::string>(p->message) : std::nullopt;
}
std::vector<std::string> TestHost::alertButtons() const {
    std::vector<std::string> out;
    if (auto* p = topAlert(*host_))
        for (auto& b : p->buttons) out.emplace_back(b->text);
    return out;
}
std::string TestHost::sheetItemId() const {
    // Alerts above the sheet are skipped. An empty result can mean no sheet or one whose item id
    // is empty.
    for (auto it = host_->layers().rbegin(); it != host_->layers().rend(); ++it)
        if (it->style == Presentation::Style::sheet || it->style == Presentation::Style::fullScreenCover) return it->itemId;
    return {};
}

std::string TestHost::dump() const { return dumpTree(*host_); }

} // namespace zuno::ui
