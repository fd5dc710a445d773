#pragma once
// People with identity keys on the fake world, each through a real session, client and local
// database feeding the conversation store as the app does, with the app's screens at hand: what
// the server is sent, and what a person sees, can both be looked at.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/Conversation/Info/ConversationInfoFlow.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Conversation/Store/StoreWorldFixture.hpp"

namespace zuno::convtest {

struct TrustWorldFixture : StoreWorldFixture {
    ~TrustWorldFixture() {
        hosts.clear();
        for (auto& [user, d] : phones)
            if (d.session) d.session->logout();
        runUntilIdle();
        for (const auto& [user, keys] : identities) IdentityKeychain::deletePrivateKey(user);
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
        ASSERT_TRUE(runUntil(condition, std::chrono::seconds(10))) << "timed out waiting for " << what;
    }

    // The app started (again) for the user on their database: the screens of the run before go.
    Device& start(std::int64_t user) {
        hosts.clear();
        auto& d = phones[user];
        if (d.session) d.session->logout();
        runUntilIdle();
        d = signIn(user);
        return d;
    }
    // The chat as its screen opens it: held, sealing asked, history pulled.
    static void open(Device& d, std::int64_t conversation) {
        d.store->openConversation(conversation);
        run(d.store->fetchHistory(conversation));
        runUntilIdle();
    }
    static std::vector<ChatMessage> rowsWithText(const Device& d, std::int64_t conversation, const std::string& text) {
        std::vector<ChatMessage> rows;
        for (const auto& m : d.store->visibleMessages(conversation))
            if (m.text == text) rows.push_back(m);
        return rows;
    }
    static bool showsText(const Device& d, std::int64_t conversation, const std::string& text) {
        return !rowsWithText(d, conversation, text).empty();
    }

    // Whether any request the server was sent, as an envelope or over plain HTTP, carried the bytes.
    bool reachedServer(const std::string& text) const { return reachedServer(bytesOf(text)); }
    bool reachedServer(const Bytes& needle) const {
        const auto holds = [&](const Bytes& body) {
            return std::search(body.begin(), body.end(), needle.begin(), needle.end()) != body.end();
        };
        const auto requests = w.server.received();
        const auto uploads = w.server.receivedHttp();
        return std::any_of(requests.begin(), requests.end(), [&](const test::FakeRequest& r) { return holds(r.envelope.data); }) ||
               std::any_of(uploads.begin(), uploads.end(), [&](const test::FakeHttpRequest& r) { return holds(r.body); });
    }

    // A screen of the user's phone, drawn whole.
    ui::TestHost& show(Device& d, std::shared_ptr<ui::Component> screen) {
        ui::EnvironmentValues env;
        env.objects.push_back(ui::EnvironmentEntry{typeid(ZunoSession), d.session});
        hosts.push_back(std::make_unique<ui::TestHost>(std::move(screen), env, ui::HostConfig{.viewportHeight = 20000}));
        hosts.back()->settle();
        return *hosts.back();
    }
    ui::TestHost& chatScreen(Device& d, std::int64_t conversation) {
        const ConversationSummary* row = d.store->conversation(conversation);
        EXPECT_NE(row, nullptr) << "no chat " << conversation;
        return show(d, std::make_shared<ChatScreen>(row ? *row : ConversationSummary{}, d.store));
    }
    // The chat's settings, where its safety code is.
    ui::TestHost& chatSettings(Device& d, std::int64_t conversation) {
        const ConversationSummary* row = d.store->conversation(conversation);
        EXPECT_NE(row, nullptr) << "no chat " << conversation;
        return show(d, std::make_shared<ConversationInfoFlow>(row ? *row : ConversationSummary{}, d.store, [] {}));
    }

    std::map<std::int64_t, IdentityKeyPair> identities;
    // Each user's phone, by user.
    std::map<std::int64_t, Device> phones;
    std::vector<std::unique_ptr<ui::TestHost>> hosts;
};

} // namespace zuno::convtest
