/*
 * Runs its operations as coroutines on the object's strand, so the reachability flag and the
 * payload record they share need no lock. connect and send read the flag when their turn on the
 * strand comes, not when they are called. send does not depend on an earlier connect.
 */
#include "core/Transport/MockTransport.hpp"

#include "core/Transport/StrandCall.hpp"
#include "core/Transport/TransportError.hpp"

namespace zuno {

using transport_detail::onStrand;

MockTransport::MockTransport(TransportKind kind, bool reachable, Executor executor)
    : kind_(kind), strand_(makeStrand(std::move(executor))), reachable_(reachable) {}

Task<void> MockTransport::connect() {
    co_await onStrand(strand_, [this]() -> Task<void> {
        if (!reachable_) throw TransportError::unavailable(kind_);
        co_return;
    });
}

Task<Bytes> MockTransport::send(ByteView payload) {
    // Captures the view, not the bytes: the caller's buffer has to stay alive until the line below
    // has copied it.
    auto record = [this, payload]() -> Task<Bytes> {
        // Throws before the append, so a refused payload never enters the record.
        if (!reachable_) throw TransportError::unavailable(kind_);
        sentPayloads_.emplace_back(payload.begin(), payload.end());
        co_return sentPayloads_.back();
    };
    co_return co_await onStrand(strand_, std::move(record));
}

Task<void> MockTransport::setReachable(bool reachable) {
    auto set = [this, reachable]() -> Task<void> {
        reachable_ = reachable;
        co_return;
    };
    co_await onStrand(strand_, std::move(set));
}

Task<bool> MockTransport::reachable() {
    co_return co_await onStrand(strand_, [this]() -> Task<bool> { co_return reachable_; });
}

Task<std::vector<Bytes>> MockTransport::sentPayloads() {
    co_return co_await onStrand(strand_, [this]() -> Task<std::vector<Bytes>> { co_return sentPayloads_; });
}

} // namespace zuno
