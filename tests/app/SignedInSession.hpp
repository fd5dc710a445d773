#pragma once
// Sessions of the app wired against a joined fake world, for the app's store and screen tests.
#include <chrono>
#include <memory>

#include "app/App/ZunoSession.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/fake/JoinedWorld.hpp"

namespace zuno::test {

inline std::shared_ptr<ZunoSession> signedOutSession(fake::JoinedWorld& w) {
    ZunoSessionOptions options;
    options.clientTiming.rpcCallTimeout = std::chrono::seconds(5);
    return std::make_shared<ZunoSession>(w.server.rpcURL(), w.server.wsURL(), nullptr, ZunoSession::FrameTransportFactory{},
                                         options);
}

// A session signed in as the user, its client open.
inline std::shared_ptr<ZunoSession> signIn(fake::JoinedWorld& w, std::int64_t userID) {
    auto session = signedOutSession(w);
    runTask(session->wire(w.issueTokens(userID)));
    return session;
}

} // namespace zuno::test
