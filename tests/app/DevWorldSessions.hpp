#pragma once
// People of the development world signing in as a person does: by the e-mail code the world
// "sends" (read here from a mailbox), then unlocking their identity with its passphrase.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "app/App/ZunoSession.hpp"
#include "app/Onboarding/UnlockIdentityModel.hpp"
#include "core/Network/WSSTransport.hpp"
#include "core/Network/ZunoClient.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/dev/DevWorld.hpp"

namespace zuno::test {

// The e-mail codes the world "sends", by address.
struct DevMailbox {
    std::mutex mutex;
    std::map<std::string, std::string> codes;

    std::string codeFor(const std::string& email) {
        std::lock_guard lock(mutex);
        return codes.at(email);
    }
    // What the world calls with every code it sends.
    static std::function<void(const std::string&, const std::string&)> receiver(std::shared_ptr<DevMailbox> box) {
        return [box](const std::string& email, const std::string& code) {
            std::lock_guard lock(box->mutex);
            box->codes[email] = code;
        };
    }
};

// A signed-out session of the app against the world.
inline std::shared_ptr<ZunoSession> devSession(dev::DevWorld& dev) {
    ZunoSessionOptions options;
    options.clientTiming.rpcCallTimeout = std::chrono::seconds(5);
    return std::make_shared<ZunoSession>(dev.server().rpcURL(), dev.server().wsURL(), nullptr,
                                         ZunoSession::FrameTransportFactory{}, options);
}

// The same, its WebSocket opened at another address (a relay in front of the world) with these options.
inline std::shared_ptr<ZunoSession> devSession(dev::DevWorld& dev, const std::string& wsURL, WebSocketOptions webSocket) {
    ZunoSessionOptions options;
    options.clientTiming.rpcCallTimeout = std::chrono::seconds(5);
    auto factory = [webSocket](const std::string& url, const std::string& token) -> std::shared_ptr<FrameTransport> {
        return std::make_shared<WSSTransport>(url, token, webSocket);
    };
    return std::make_shared<ZunoSession>(dev.server().rpcURL(), wsURL, nullptr, factory, options);
}

// Signed in by e-mail code and, when a passphrase is given, unlocked with it; the conversation
// list is read once, so every chat is known to the key manager. A session made beforehand may be
// given.
inline std::shared_ptr<ZunoSession> signInByCode(dev::DevWorld& dev, DevMailbox& mailbox, const std::string& email,
                                                 const std::string& passphrase,
                                                 std::shared_ptr<ZunoSession> signedOut = nullptr) {
    auto session = signedOut ? std::move(signedOut) : devSession(dev);
    runTask(session->requestEmailOTP(email));
    runTask(session->login(email, mailbox.codeFor(email), ZunoSession::currentDeviceContext()));
    if (!passphrase.empty()) {
        auto unlock = std::make_shared<UnlockIdentityModel>();
        unlock->passphrase = passphrase;
        runTask(unlock->unlock(session), std::chrono::seconds(60));
        EXPECT_TRUE(unlock->unlockSucceeded.get()) << email << ": " << unlock->errorMessage.get().value_or("");
    }
    runTask(session->zuno.get()->listConversations());
    return session;
}

} // namespace zuno::test
