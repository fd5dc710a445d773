#pragma once
// A person's store over their own database, launched as the app launches it, so what the outbox
// keeps there and in the user's outbox folder can be looked at across launches.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/media/Image.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

namespace zuno::convtest {

struct OutboxFixture : StoreFixture {
    explicit OutboxFixture(std::int64_t me) : user(me) {}

    // A launch: the user's database opened afresh and a new store over it, holding the chats
    // with Bob (7) and Carol (8) and `messages`.
    std::shared_ptr<ConversationStore> launch(std::shared_ptr<ConversationServing> client, bool online,
                                              std::vector<ChatMessage> messages) {
        database = std::make_shared<LocalDatabase>(LocalDatabase::pathForUser(user));
        auto store = makeStore(std::vector<ConversationSummary>{directRow(7, "Bob", 2), directRow(8, "Carol", 3)},
                               std::move(messages), nullptr);
        store->setConnectionState(online ? ChatConnectionState::online() : ChatConnectionState::offline());
        store->attach(std::move(client), user, database);
        return store;
    }
    // The person's own messages the store shows, in display order.
    static std::vector<ChatMessage> mine(const ConversationStore& store) {
        std::vector<ChatMessage> rows;
        for (const auto& m : store.messages())
            if (m.owner == MessageOwner::mine && !m.locallyDeleted && m.conversationID > 0) rows.push_back(m);
        sortInDisplayOrder(rows);
        return rows;
    }
    std::filesystem::path outboxFolder() const { return paths::dataRoot() / "users" / std::to_string(user) / "outbox"; }
    static Bytes picture(std::uint8_t shade) { return *media::encodeJpeg(media::Image{4, 4, Bytes(4 * 4 * 4, shade)}, 0.9); }

    std::int64_t user;
    std::shared_ptr<LocalDatabase> database;
};

} // namespace zuno::convtest
