#pragma once
// People on a joined fake world, each signed in through a session of the app and holding the
// conversation store the app feeds from it.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/async/MainExecutor.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"
#include "tests/app/SignedInSession.hpp"
#include "tests/support/fake/JoinedWorld.hpp"

namespace zuno::convtest {

// One person's phone: the session and the store its shell shows.
struct Device {
    std::shared_ptr<ZunoSession> session;
    std::shared_ptr<ConversationStore> store;
};

// A user of the world as the new-chat sheet offers them.
inline ChatParticipant participant(std::int64_t user, const std::string& nickname) {
    return ChatParticipant{user, nickname, "user_" + std::to_string(user)};
}

struct StoreWorldFixture : StoreFixture {
    fake::JoinedWorld w;

    // Signed in as `user`, the store filled from the cache and then from the server, as the app starts.
    Device signIn(std::int64_t user) {
        Device d{test::signIn(w, user), makeStore()};
        d.session->populateCachedConversations(d.store);
        run(d.session->populateConversations(d.store));
        return d;
    }

    // Signs each device that got a session out, and lets what they started end.
    static void signOut(std::initializer_list<Device*> devices) {
        for (auto* d : devices)
            if (d->session) d->session->logout();
        runUntilIdle();
    }
};

} // namespace zuno::convtest
