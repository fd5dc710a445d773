#pragma once
// Pushed object updates of the fake world's conversations: every message stored, recalled or
// edited, every read mark and every membership change reaches the members' open connections as
// object-update envelopes of the built-in schema, on each member's own stream of the
// "conversation" domain, and stays in that stream's log for diffs.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "tests/support/FakeServer.hpp"
#include "tests/support/FakeSyncRoutes.hpp"
#include "tests/support/fake/FakeWorld.hpp"

namespace zuno::fake {

class ConversationPushes {
public:
    // Observes the world until destroyed. The world and the routes must outlive it. `beforePush`
    // hears each change before the members' connections do.
    ConversationPushes(test::FakeServer& server, FakeWorld& world, test::FakeSyncRoutes& sync,
                       std::function<void(const FakeWorld::Change&)> beforePush = {});
    ~ConversationPushes();
    ConversationPushes(const ConversationPushes&) = delete;
    ConversationPushes& operator=(const ConversationPushes&) = delete;

    static constexpr std::uint32_t conversationDomain = 1;
    // The object id of one member's summary of a conversation.
    static std::int64_t summaryObjectID(std::int64_t conversationID, std::int64_t userID) {
        return conversationID * 1'000'000 + userID;
    }

private:
    void onChange(const FakeWorld::Change& change);
    void pushTo(std::int64_t userID, const std::function<Bytes(std::uint64_t position)>& envelope);

    test::FakeServer& server_;
    FakeWorld& world_;
    test::FakeSyncRoutes& sync_;
    std::function<void(const FakeWorld::Change&)> beforePush_;
    std::mutex mutex_;
    std::map<std::int64_t, std::uint64_t> positions_; // per member stream
};

} // namespace zuno::fake
