#pragma once
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/Messaging/BinlogEvent.hpp"
#include "platform/async/AsyncStream.hpp"

namespace zuno {

class EventBroadcaster;

// One subscriber's stream of events: first the replayed recent events, then every later one.
// Unbounded. The subscription ends when the stream is destroyed, ended, or a wait on it is
// cancelled; the broadcaster then forgets it.
class BinlogEventStream {
public:
    BinlogEventStream(BinlogEventStream&&) noexcept = default;
    BinlogEventStream& operator=(BinlogEventStream&& other) noexcept;
    BinlogEventStream(const BinlogEventStream&) = delete;
    BinlogEventStream& operator=(const BinlogEventStream&) = delete;
    ~BinlogEventStream();

    // A stream with no events that has already ended.
    static BinlogEventStream ended() { return BinlogEventStream(nullptr); }

    // The next event; none once the stream has ended and is drained. A cancelled wait ends the
    // subscription and rethrows.
    Task<std::optional<BinlogEvent>> next();
    void end();

private:
    friend class EventBroadcaster;
    struct Subscription {
        AsyncStream<BinlogEvent> stream;
        std::weak_ptr<EventBroadcaster> owner;
        std::string id;
    };
    explicit BinlogEventStream(std::shared_ptr<Subscription> s) : sub_(std::move(s)) {}

    std::shared_ptr<Subscription> sub_;
};

// Hands every subscriber its own stream and replays the latest events to a newcomer.
// Safe from any thread: one lock guards the table and the buffer, and is never held while
// events go into the streams of existing subscribers.
class EventBroadcaster : public std::enable_shared_from_this<EventBroadcaster> {
public:
    static constexpr std::size_t recentLimit = 256;

    // Always owned by a std::shared_ptr: streams refer back to it weakly.
    EventBroadcaster() = default;

    BinlogEventStream stream();
    void yield(const BinlogEvent& event);
    std::size_t subscriberCount() const;

private:
    friend class BinlogEventStream;
    void remove(const std::string& id);

    mutable std::mutex lock_;
    std::map<std::string, AsyncStream<BinlogEvent>> continuations_;
    std::deque<BinlogEvent> recent_;
};

} // namespace zuno
