#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/Clock.hpp"
#include "platform/ui/Host.hpp"

namespace zuno::ui {

// What to look for: an accessibility identifier, a text, a symbol name, an accessibility label
// or a node kind. Empty fields match anything.
struct Query {
    std::string id, text, symbol, label;
    std::optional<Kind> kind;
    static Query byId(std::string v) { return Query{std::move(v), {}, {}, {}, {}}; }
    static Query byText(std::string v) { return Query{{}, std::move(v), {}, {}, {}}; }
    static Query bySymbol(std::string v) { return Query{{}, {}, std::move(v), {}, {}}; }
    static Query byLabel(std::string v) { return Query{{}, {}, {}, std::move(v), {}}; }
    static Query byKind(Kind k) { return Query{{}, {}, {}, {}, k}; }
    bool matches(const Node& n) const;
    std::string describe() const;
};

struct NotFound : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The headless driver of a screen: mounts it on a host with a hand-moved clock, finds nodes,
// performs user actions, and runs the main executor until idle after each.
class TestHost {
public:
    explicit TestHost(std::shared_ptr<Component> root, EnvironmentValues env = {}, HostConfig config = {});
    ~TestHost();

    Host& host() { return *host_; }
    ManualClock& clock() { return *clock_; }
    // Moves the view clock (sleeps, timers) and runs what became ready.
    void advance(std::chrono::steady_clock::duration d);
    void settle();
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

    std::vector<Node*> findAll(const Query& q) const;
    Node* find(const Query& q) const;
    bool exists(const Query& q) const { return find(q) != nullptr; }
    // The node, or NotFound carrying the dump.
    Node& get(const Query& q) const;
    // A field's value, a toggle's state as "on"/"off", else the node's text.
    std::string valueOf(const Query& q) const;
    std::vector<std::string> texts() const;

    bool tap(const Query& q);
    bool doubleTap(const Query& q);
    // A double tap at a point of the view, in its own coordinates.
    bool doubleTap(const Query& q, TapLocation at);
    // The window turned to this size.
    void resizeWindow(double width, double height);
    // A whole long press: held `seconds`, then let go.
    bool longPress(const Query& q, double seconds = 1.0);
    // A long press as it happens: held `seconds` (recognised when long enough), later let go.
    bool longPressHold(const Query& q, double seconds);
    bool longPressRelease(const Query& q);
    bool type(const Query& q, const std::string& text);
    bool submit(const Query& q);
    bool toggle(const Query& q);
    bool choose(const Query& q, const std::string& option);
    bool swipeAction(const Query& row, const std::string& label);
    bool fullSwipe(const Query& row, Edge edge);
    // The labels a row offers on a swipe from that edge.
    std::vector<std::string> swipeLabels(const Query& row, Edge edge) const;
    std::vector<std::string> contextMenuLabels(const Query& q) const;
    // The items of the context menu a long press opened; empty while none is open.
    std::vector<std::string> shownContextMenu() const;
    bool contextMenu(const Query& q, const std::string& label);
    bool drag(const Query& q, DragValue v, int steps = 4);
    // A drag as the page reports it while it moves: one movement, or its end.
    bool dragChange(const Query& q, DragValue v);
    bool dragEnd(const Query& q, DragValue v);
    // A pinch to `scale` (the magnification since it began): whole, or one movement and its end.
    bool pinch(const Query& q, double scale);
    bool pinchChange(const Query& q, double scale);
    bool pinchEnd(const Query& q, double scale);
    // Drags the source's payload over each target in turn, redrawing after each, and drops it
    // on the last; false as soon as a step finds nothing to take it.
    bool dragAndDrop(const Query& source, const std::vector<Query>& over);
    bool pullToRefresh(const Query& q);
    bool isRefreshing(const Query& q) const;
    bool dismissSheet();
    bool alertButton(const std::string& label);
    bool goBack();
    // The edge swipe back, as the host allows it (see Host::swipeBack).
    bool swipeBack();
    bool selectTab(const std::string& title);
    void scroll(const Query& scrollView, double offset);
    bool completePiece(const std::string& name, const std::vector<std::string>& items);

    // Presented layers, top last.
    std::vector<Presentation::Style> presented() const;
    std::optional<std::string> alertTitle() const;
    std::optional<std::string> alertMessage() const;
    std::vector<std::string> alertButtons() const;
    std::string sheetItemId() const;

    std::string dump() const;

private:
    std::shared_ptr<ManualClock> clock_;
    std::unique_ptr<Host> host_;
};

} // namespace zuno::ui
