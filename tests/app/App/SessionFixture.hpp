/*
 * Gives session tests a ZunoSession that talks to a fake server, with no saved tokens left over
 * from the test before. A test adds an account, then either signs in or issues tokens and hands
 * them over, and builds its session with makeSession, which points it at the fake server's RPC and
 * WebSocket addresses. The two transports can be put between them: one fails account calls while a
 * flag is set, the other delays or refuses the opening of the socket.
 */
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "app/App/SessionPersistence.hpp"
#include "app/App/ZunoSession.hpp"
#include "core/Network/URLSessionEnvelopeTransport.hpp"
#include "core/Network/WSSTransport.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Promise.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/support/ClaimToken.hpp"
#include "tests/support/FakeAccountRoutes.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/fake/SeedRoutes.hpp"

namespace zuno::test {

// An account transport that can be cut off, as a phone without network.
class SwitchableTransport : public EnvelopeTransport {
public:
    explicit SwitchableTransport(std::string url) : inner_(std::move(url)) {}
    std::atomic<bool> offline{false};
    // Counts attempts, not successes: it goes up before the offline check, so a test can count
    // retries that never reach the server.
    std::atomic<int> sends{0};
    Task<ResponseEnvelope> send(RequestEnvelope request) override {
        ++sends;
        if (offline) throw ZunoError::network("offline");
        co_return co_await inner_.send(std::move(request));
    }

private:
    URLSessionEnvelopeTransport inner_;
};

// A WebSocket transport whose open waits for a gate, or fails with a given error.
class GatedFrameTransport : public FrameTransport {
public:
    GatedFrameTransport(std::string url, std::string token, std::shared_ptr<Promise<bool>> gate,
                        std::exception_ptr openError)
        : inner_(std::make_shared<WSSTransport>(std::move(url), std::move(token))), gate_(std::move(gate)),
          openError_(std::move(openError)) {}
    Task<void> open() override {
        // The gate comes before the error, so a failing open can be held pending as well. Without
        // a gate the open goes straight on, and with an error the inner transport is never opened.
        if (gate_) co_await gate_->wait();
        if (openError_) std::rethrow_exception(openError_);
        co_await inner_->open();
    }
    Task<void> send(Bytes frame) override { co_await inner_->send(std::move(frame)); }
    Task<void> close() override {
        // Set before the inner close is awaited, so it shows that a close was asked for even if
        // that close fails.
        closed = true;
        co_await inner_->close();
    }
    Task<AsyncStream<Bytes>> frames() override { co_return co_await inner_->frames(); }
    bool closed = false;

private:
    std::shared_ptr<WSSTransport> inner_;
    std::shared_ptr<Promise<bool>> gate_;
    std::exception_ptr openError_;
};

// The fake server with its accounts, sign-ins that hand out tokens carrying the user id, and
// the seeding call. Every test starts with no saved session.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() {
        // Shared by every copy of the issuer, and counting across users: tokens for user 7 and
        // then user 9 end in "refresh-7-1" and "refresh-9-2". No refresh token repeats within a
        // test.
        auto counter = std::make_shared<int>(0);
        accounts->tokenIssuer = [counter](std::int64_t uid, const std::string&) {
            return std::pair{claimToken(uid), "refresh-" + std::to_string(uid) + "-" + std::to_string(++*counter)};
        };
        installAccountRoutes(server, accounts);
        fake::installSeedRoutes(server, accounts);
        SessionPersistence{}.clearTokens();
        UserDefaults::standard().remove(ZunoSession::identityInitKey);
    }
    ~SessionTest() override {
        SessionPersistence{}.clearTokens();
        // Leftover work on the main executor runs out here, while server and accounts still exist;
        // members are destroyed only after this body.
        runUntilIdle();
    }

    static ZunoSessionOptions fastOptions() {
        ZunoSessionOptions o;
        // The number of entries is also the number of retries, so tests that count sends depend on
        // there being three.
        o.restoreRetryDelays = {std::chrono::milliseconds(20), std::chrono::milliseconds(20), std::chrono::milliseconds(20)};
        o.clientTiming.rpcCallTimeout = std::chrono::seconds(3);
        return o;
    }

    std::shared_ptr<ZunoSession> makeSession(std::shared_ptr<EnvelopeTransport> transport = nullptr,
                                             ZunoSession::FrameTransportFactory factory = {},
                                             ZunoSessionOptions options = fastOptions()) {
        return std::make_shared<ZunoSession>(server.rpcURL(), server.wsURL(), std::move(transport), std::move(factory),
                                             std::move(options));
    }

    // A signed-in account's tokens, as the server issued them.
    Tokens issue(std::int64_t uid, double expiresIn = 86'400) {
        // Seconds from now, one day by default; a negative value gives tokens that have already
        // expired. The fake server isn't told, so only the client's view of the expiry changes.
        auto [access, refresh] = accounts->issueTokens(uid);
        return Tokens{access, refresh, Date::now().addingTimeInterval(expiresIn)};
    }

    std::int64_t addAccount(const std::string& email) { return accounts->addUser(email, "pw-" + email); }

    FakeServer server;
    std::shared_ptr<FakeAccountState> accounts = std::make_shared<FakeAccountState>();
};

} // namespace zuno::test
