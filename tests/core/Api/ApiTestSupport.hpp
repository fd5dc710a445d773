/*
 * Connects test clients to a fake server and feeds them conversation keys from a map the test
 * controls. connectClient returns a client whose onOpen has finished, closeClient closes it and
 * then drains the main executor, and failureOf turns an expected throw into a value that can be
 * compared. ScriptedKeys records registrations and answers lookups from its map, which several
 * providers can share so that two users hold the same key.
 */
#pragma once
// A client connected to a fake server over a real loopback WebSocket, and a scripted key provider.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "core/Crypto/E2EKeyProvider.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Network/WSSTransport.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/MainExecutor.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno {
// Lets gtest print the error text when a comparison of errors fails. It must live in ZunoError's
// own namespace, because gtest finds it by argument-dependent lookup.
inline void PrintTo(const ZunoError& e, std::ostream* os) { *os << e.what(); }
} // namespace zuno

namespace zuno::apitest {

// Keys per conversation, handed out only for conversations registered with this provider.
class ScriptedKeys : public E2EKeyProvider {
public:
    struct Registration {
        std::int64_t convID;
        std::optional<std::int64_t> peer;
        std::optional<std::int64_t> group;
        bool operator==(const Registration&) const = default;
    };

    // The map is held by pointer, so a key the test adds or changes later is seen by the next
    // lookup. Without an argument the provider gets an empty map of its own.
    explicit ScriptedKeys(std::shared_ptr<std::map<std::int64_t, Bytes>> keys = std::make_shared<std::map<std::int64_t, Bytes>>())
        : keys_(std::move(keys)) {}

    Task<void> registerConversation(std::int64_t convID, std::optional<std::int64_t> peerUserID,
                                    std::optional<std::int64_t> groupID) override {
        registrations.push_back({convID, peerUserID, groupID});
        co_return;
    }
    Task<std::optional<Bytes>> sessionKey(std::int64_t convID) override {
        // Counted before the failure check, so lookups that throw are included.
        ++lookups;
        if (failLookups) throw std::runtime_error("key lookup failed");
        // With requireRegistration set, a key in the map is not enough: the conversation must also
        // have been registered with this very provider.
        const bool known = requireRegistration
                               ? std::any_of(registrations.begin(), registrations.end(),
                                             [&](const Registration& r) { return r.convID == convID; })
                               : true;
        auto it = keys_->find(convID);
        if (!known || it == keys_->end()) co_return std::nullopt;
        co_return it->second;
    }

    std::vector<Registration> registrations;
    bool failLookups = false;
    bool requireRegistration = true;
    int lookups = 0;

private:
    std::shared_ptr<std::map<std::int64_t, Bytes>> keys_;
};

inline std::shared_ptr<ZunoClient> connectClient(test::FakeServer& server, const std::string& token,
                                                 std::shared_ptr<E2EKeyProvider> keys = nullptr,
                                                 std::shared_ptr<MessageReconciler> reconciler = nullptr) {
    auto transport = std::make_shared<WSSTransport>(server.wsURL(), token);
    auto client = std::make_shared<ZunoClient>(transport, std::move(reconciler), nullptr, std::nullopt, std::move(keys),
                                               nullptr, ZunoClient::defaultRandomSource(),
                                               ZunoClientTiming{std::chrono::seconds(5)});
    test::runTask(client->onOpen());
    return client;
}

inline void closeClient(const std::shared_ptr<ZunoClient>& client) {
    if (client) test::runTask(client->close());
    // Runs what closing left queued on the main executor, so it does not spill into the next test.
    runUntilIdle();
}

// The error a call fails with, or a test failure when it succeeds or throws something else.
template <class E, class T>
E failureOf(Task<T> task) {
    // E is caught ahead of std::exception, which would otherwise take errors derived from it.
    try {
        test::runTask(std::move(task));
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected error: " << e.what();
        throw;
    }
    ADD_FAILURE() << "the call succeeded";
    // There is no E to return here, so the test has to end by exception.
    throw std::runtime_error("no error");
}

inline Bytes key32(std::uint8_t seed) { return Bytes(32, seed); }

} // namespace zuno::apitest
