#include "core/Network/ServerPushDispatcher.hpp"

namespace zuno {

void ServerPushDispatcher::observe(Handler handler) { handlers_.push_back(std::move(handler)); }

void ServerPushDispatcher::dispatch(const ServerPush& push) const {
    // A copy, so a handler may register another one without invalidating this loop.
    const std::vector<Handler> snapshot = handlers_;
    for (const auto& handler : snapshot) handler(push);
}

} // namespace zuno
