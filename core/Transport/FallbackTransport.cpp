/*
 * Sends over one active transport and falls back to the others in list order when it fails.
 * connect() picks the first transport that connects; send() does the same on its own when none is
 * active, so calling connect() first is optional. The public calls go through strand_, where
 * activeKind_ and attempts_ are read and changed.
 */
#include "core/Transport/FallbackTransport.hpp"

#include "core/Transport/StrandCall.hpp"
#include "core/Transport/TransportError.hpp"

namespace zuno {

using transport_detail::onStrand;

FallbackTransport::FallbackTransport(std::vector<std::shared_ptr<ZunoTransport>> transports, Executor executor)
    : transports_(std::move(transports)), strand_(makeStrand(std::move(executor))) {}

Task<void> FallbackTransport::connect() {
    co_await onStrand(strand_, [this]() -> Task<void> { co_await connectPass(nullptr, nullptr); });
}

// Null arguments mean that every transport may be tried and no failure is noted. Both may point to
// the same vector, because entry i is read before it is written and each index is visited once.
Task<void> FallbackTransport::connectPass(const std::vector<bool>* skip, std::vector<bool>* failed) {
    for (std::size_t i = 0; i < transports_.size(); ++i) {
        if (skip && (*skip)[i]) continue;
        const auto& transport = transports_[i];
        // Recorded before the connect, so failed tries are listed too.
        attempts_.push_back(transport->kind());
        bool connected = false;
        try {
            co_await transport->connect();
            connected = true;
        } catch (...) {
            // The single transport's error is never passed on; the next one is tried.
        }
        if (connected) {
            activeKind_ = transport->kind();
            co_return;
        }
        if (failed) (*failed)[i] = true;
    }
    // Also reached when the list is empty or every entry was skipped.
    throw TransportError::noReachableTransport();
}

Task<Bytes> FallbackTransport::send(ByteView payload) {
    auto sendIt = [this, payload]() -> Task<Bytes> { co_return co_await sendOnStrand(payload); };
    co_return co_await onStrand(strand_, std::move(sendIt));
}

Task<Bytes> FallbackTransport::sendOnStrand(ByteView payload) {
    // Indices that already failed during this send; each round marks one more or ends the send,
    // so a send makes at most one round per transport.
    std::vector<bool> failed(transports_.size(), false);
    for (;;) {
        // With three transports, if the send on 0 fails, this pass skips 0 and tries 1; if 1 does
        // not connect, it is marked and 2 is tried.
        if (!activeKind_) co_await connectPass(&failed, &failed);
        if (!activeKind_) throw TransportError::noReachableTransport();
        const TransportKind active = *activeKind_;

        std::size_t chosen = transports_.size();
        for (std::size_t i = 0; i < transports_.size(); ++i) {
            if (transports_[i]->kind() == active) {
                chosen = i;
                break;
            }
        }
        if (chosen == transports_.size() || failed[chosen]) throw TransportError::noReachableTransport();

        bool sendFailed = false;
        try {
            co_return co_await transports_[chosen]->send(payload);
        } catch (...) {
            sendFailed = true;
        }
        if (sendFailed) {
            failed[chosen] = true;
            // Without this reset the next round would choose the same transport again and stop at
            // the failed check instead of trying another.
            activeKind_.reset();
        }
    }
}

Task<std::optional<TransportKind>> FallbackTransport::activeKind() {
    co_return co_await onStrand(strand_, [this]() -> Task<std::optional<TransportKind>> { co_return activeKind_; });
}

Task<std::vector<TransportKind>> FallbackTransport::attempts() {
    co_return co_await onStrand(strand_, [this]() -> Task<std::vector<TransportKind>> { co_return attempts_; });
}

} // namespace zuno
