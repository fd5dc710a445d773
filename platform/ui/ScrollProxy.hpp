#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Node.hpp"

namespace zuno::ui {

struct ScrollRequest {
    std::string anchor;
    Alignment position = Alignment::center;
    std::optional<Animation> animation;
    bool operator==(const ScrollRequest&) const = default;
};

struct ScrollProxyState {
    std::optional<ScrollRequest> pending;
    std::optional<ScrollRequest> lastDone;   // the last request that found its anchor
    int missed = 0;                          // requests whose anchor had no row
    bool seeking = false;                    // the pending request's row is being drawn at its place
};

// Scrolls the scroll view it is attached to (View::scrollProxy) to a row's anchor.
class ScrollProxy {
public:
    ScrollProxy() : state_(std::make_shared<ScrollProxyState>()) {}
    void scrollTo(const std::string& anchor, Alignment position = Alignment::center,
                  std::optional<Animation> animation = std::nullopt) const;
    const std::shared_ptr<ScrollProxyState>& state() const { return state_; }
    std::optional<ScrollRequest> lastScroll() const { return state_->lastDone; }

private:
    std::shared_ptr<ScrollProxyState> state_;
};

} // namespace zuno::ui
