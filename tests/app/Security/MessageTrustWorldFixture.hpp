#pragma once
// People with identity keys on the fake world, each through a real session, client and local
// database feeding the conversation store as the app does, while the server lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/Security/IdentityKeychain.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "tests/app/Conversation/Store/StoreWorldFixture.hpp"
#include "tests/support/LogCapture.hpp"

namespace zuno::convtest {

using namespace std::chrono_literals;

class MessageTrustWorld : public ::testing::Test, public StoreWorldFixture {
protected:
    void SetUp() override {
        alice = w.addUser("alice", "Alice");
        bob = w.addUser("bob", "Bob");
        carol = w.addUser("carol", "Carol");
        w.world.makeFriends(alice, bob);
        for (auto [user, seed] : {std::pair{alice, 0xA1}, {bob, 0xB2}, {carol, 0xC3}}) giveIdentity(user, Bytes(32, seed));
    }
    void TearDown() override {
        signOut({&a, &b});
        for (auto user : {alice, bob, carol}) IdentityKeychain::deletePrivateKey(user);
    }
    // What identity setup leaves behind: the private key on the device, the public one published.
    IdentityKeyPair giveIdentity(std::int64_t user, const Bytes& seed) {
        auto keys = E2ECrypto::deriveIdentityKeyPair(seed);
        w.accounts->setPublicKey(user, keys.pub);
        EXPECT_TRUE(IdentityKeychain::savePrivateKey(keys.priv, user));
        identities[user] = keys;
        return keys;
    }
    static void waitFor(const std::function<bool()>& condition, const char* what) {
        ASSERT_TRUE(runUntil(condition, 10s)) << "timed out waiting for " << what;
    }
    // The chat as its screen opens it: held, sealing asked, history pulled.
    void open(Device& d, std::int64_t conversation) {
        d.store->openConversation(conversation);
        run(d.store->fetchHistory(conversation));
        runUntilIdle();
    }
    struct Row {
        std::int64_t sender;
        MessageOwner owner;
        std::string text;
        bool operator==(const Row&) const = default;
        friend void PrintTo(const Row& r, std::ostream* os) {
            *os << "{" << r.sender << ", " << (r.owner == MessageOwner::mine ? "mine" : "other") << ", \"" << r.text << "\"}";
        }
    };
    static std::vector<Row> shown(const Device& d, std::int64_t conversation) {
        std::vector<Row> rows;
        for (const auto& m : d.store->visibleMessages(conversation))
            if (m.kind != MessageKind::system) rows.push_back({m.senderID.value_or(0), m.owner, m.text});
        return rows;
    }
    static bool showsText(const Device& d, std::int64_t conversation, const std::string& text) {
        const auto rows = d.store->visibleMessages(conversation);
        return std::any_of(rows.begin(), rows.end(), [&](const ChatMessage& m) { return m.text == text; });
    }
    // Sealed as only the chat's two people can seal it.
    Bytes sealedBetweenAliceAndBob(const std::string& text) { return sealedBetween(alice, bob, text); }
    Bytes sealedBetween(std::int64_t one, std::int64_t other, const std::string& text) {
        return E2ECrypto::aesGCMEncrypt(bytesOf(text), E2ECrypto::deriveDMSessionKey(identities[one].priv, identities[other].pub));
    }
    // The row showing this text, or null.
    static const ChatMessage* rowShowing(const Device& d, std::int64_t conversation, const std::string& text) {
        const auto rows = d.store->visibleMessageRows(conversation);
        auto it = std::find_if(rows.begin(), rows.end(), [&](const ChatMessage* m) { return m->text == text; });
        return it == rows.end() ? nullptr : *it;
    }
    // What the status line of the row showing this text says in doubt; "(not shown)" when none shows it.
    static std::vector<std::string> doubtsOf(const Device& d, std::int64_t conversation, const std::string& text) {
        const auto* row = rowShowing(d, conversation, text);
        if (!row) return {"(not shown)"};
        const auto doubts = row->doubts();
        return std::vector<std::string>(doubts.begin(), doubts.end());
    }
    // A direct chat Alice started with someone, open on her device and sealing.
    std::int64_t sealedChat(Device& d, std::int64_t peer, const std::string& name) {
        const std::int64_t chat = run(d.store->createDirectChatOnServerOrThrow(participant(peer, name))).id;
        open(d, chat);
        waitFor([&] { return d.store->sealsConversation(chat); }, "the chat to seal");
        return chat;
    }
    // Alice and Bob signed in, Alice a friend of Carol's too, and her sealed chats with both.
    struct AlicesChats {
        std::int64_t withBob = 0, withCarol = 0;
    };
    AlicesChats signInWithChatsToBobAndCarol() {
        w.world.makeFriends(alice, carol);
        a = signIn(alice);
        b = signIn(bob);
        return {sealedChat(a, bob, "Bob"), sealedChat(a, carol, "Carol")};
    }
    static std::vector<std::string> found(const Device& d, const std::string& query) {
        std::vector<std::string> snippets;
        for (const auto& hit : d.store->localDB()->searchMessages(query, d.store->currentUserID().value_or(0)))
            snippets.push_back(hit.snippet);
        return snippets;
    }
    static std::string preview(const Device& d, std::int64_t conversation) {
        const auto* row = d.store->conversation(conversation);
        return row ? row->preview : "(no row)";
    }
    static std::string textOf(const Device& d, std::int64_t conversation, std::int64_t messageID) {
        for (const auto* m : d.store->visibleMessageRows(conversation))
            if (m->id == messageID) return m->text;
        return "(not shown)";
    }
    // Every push before this one has been taken in once the user's row of the chat reads as
    // read: the server's read mark reaches the device after them.
    void markedRead(Device& d, std::int64_t user, std::int64_t conversation) {
        w.world.markRead(user, conversation, newest(conversation).seq);
        waitFor([&] { return d.store->conversation(conversation) && d.store->conversation(conversation)->unreadCount == 0; },
                "the read mark");
        runUntilIdle();
    }
    // The same device after the app started again on its database, the chat open.
    void restart(Device& d, std::int64_t user, std::int64_t conversation) {
        signOut({&d});
        d = signIn(user);
        open(d, conversation);
    }
    // Every message the server holds of the conversation is kept on the device: nothing of it is
    // still on its way when the test ends.
    void keptAll(Device& d, std::int64_t conversation) {
        waitFor(
            [&] {
                const auto held = w.world.conversation(conversation);
                return std::all_of(held->messages.begin(), held->messages.end(),
                                   [&](const auto& m) { return d.store->localDB()->message(m.id).has_value(); });
            },
            "every message of the conversation kept on the device");
        runUntilIdle();
    }
    // The server's copy of the newest message of the chat.
    fake::FakeWorld::Message newest(std::int64_t conversation) { return w.world.conversationHead(conversation)->messages.back(); }
    fake::FakeWorld::Message lie(std::int64_t conversation, std::int64_t sender, Bytes payload, std::string clientMsgID = {}) {
        fake::FakeWorld::Message m;
        m.senderID = sender;
        m.payload = std::move(payload);
        m.clientMsgID = std::move(clientMsgID);
        return w.world.storeAsGiven(conversation, m);
    }

    std::int64_t alice = 0, bob = 0, carol = 0;
    std::map<std::int64_t, IdentityKeyPair> identities;
    Device a, b;
    test::LogCapture log;
};

} // namespace zuno::convtest
