#pragma once
#include <vector>

#include "core/Messaging/EventBroadcaster.hpp"
#include "platform/async/MainExecutor.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno::test {

// The next n events of a subscriber.
inline std::vector<BinlogEvent> takeEvents(BinlogEventStream& stream, std::size_t n) {
    return runTask([](BinlogEventStream& s, std::size_t n) -> Task<std::vector<BinlogEvent>> {
        std::vector<BinlogEvent> out;
        while (out.size() < n) {
            auto e = co_await s.next();
            if (!e) break;
            out.push_back(std::move(*e));
        }
        co_return out;
    }(stream, n));
}

// Everything the subscriber holds once the executor is idle; ends the subscription.
inline std::vector<BinlogEvent> drainEvents(BinlogEventStream& stream) {
    runUntilIdle();
    stream.end();
    return takeEvents(stream, SIZE_MAX);
}

} // namespace zuno::test
