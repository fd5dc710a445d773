/*
 * Fans each event out to all current subscribers and keeps a bounded history for newcomers. A
 * subscription's stream is also stored in the broadcaster's table under the same id, which relies
 * on copies of an AsyncStream sharing one queue. Ending a stream finishes that queue and removes
 * the table entry.
 */
#include "core/Messaging/EventBroadcaster.hpp"

#include <vector>

#include "core/Messaging/SendDraft.hpp"

namespace zuno {

BinlogEventStream& BinlogEventStream::operator=(BinlogEventStream&& other) noexcept {
    if (this != &other) {
        // Without this, the replaced subscription would stay in the broadcaster's table with no
        // reader.
        end();
        sub_ = std::move(other.sub_);
    }
    return *this;
}

BinlogEventStream::~BinlogEventStream() { end(); }

void BinlogEventStream::end() {
    if (!sub_) return;
    sub_->stream.finish();
    // The owner may already be gone, since a stream can outlive it.
    if (auto owner = sub_->owner.lock()) owner->remove(sub_->id);
    sub_->owner.reset();
}

Task<std::optional<BinlogEvent>> BinlogEventStream::next() {
    if (!sub_) co_return std::nullopt;
    // Keeps the subscription alive while suspended, even if this stream object is moved from or
    // destroyed.
    auto sub = sub_;
    try {
        co_return co_await sub->stream.next();
    } catch (const boost::system::system_error&) {
        // The consumer's task was cancelled: that ends its subscription.
        sub->stream.finish();
        if (auto owner = sub->owner.lock()) owner->remove(sub->id);
        sub->owner.reset();
        throw;
    }
}

BinlogEventStream EventBroadcaster::stream() {
    auto sub = std::make_shared<BinlogEventStream::Subscription>();
    sub->owner = weak_from_this();
    sub->id = SendDraft::newClientMsgID();
    std::lock_guard guard(lock_);
    continuations_.emplace(sub->id, sub->stream);
    // Replayed under the lock, so no event published meanwhile can overtake the replay.
    for (const auto& e : recent_) sub->stream.yield(e);
    return BinlogEventStream(std::move(sub));
}

void EventBroadcaster::yield(const BinlogEvent& event) {
    std::vector<AsyncStream<BinlogEvent>> targets;
    {
        std::lock_guard guard(lock_);
        recent_.push_back(event);
        while (recent_.size() > recentLimit) recent_.pop_front();
        targets.reserve(continuations_.size());
        // Copied out so the yields run unlocked: remove() takes this same non-recursive mutex. A
        // newcomer registering after this block finds the event in recent_ and is not among the
        // targets, so it gets it once.
        for (const auto& [id, s] : continuations_) targets.push_back(s);
    }
    for (auto& s : targets) s.yield(event);
}

std::size_t EventBroadcaster::subscriberCount() const {
    std::lock_guard guard(lock_);
    return continuations_.size();
}

void EventBroadcaster::remove(const std::string& id) {
    std::lock_guard guard(lock_);
    continuations_.erase(id);
}

} // namespace zuno
