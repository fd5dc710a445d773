/*
 * Exercises the transport kinds and errors, the echoing mock, and the fallback that picks one link
 * out of an ordered list. The operations are coroutines, so each is driven to its end with runTask
 * before the next check. The fallback tests change what the links can do between calls and then
 * read two pieces of fallback state: the log of connect attempts, which grows over the object's
 * life, and the active kind. MockTransport has one reachable switch for connect and send together;
 * ScriptedLink sets the two apart, for links that connect and then drop.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Transport/FallbackTransport.hpp"
#include "core/Transport/MockTransport.hpp"
#include "core/Transport/TransportError.hpp"
#include "tests/support/RunTask.hpp"

using namespace zuno;
using zuno::test::runTask;

namespace {

using Kinds = std::vector<TransportKind>;
constexpr auto kcp = TransportKind::kcp;
constexpr auto tcp = TransportKind::tcp;
constexpr auto wss = TransportKind::wss;

// Expects `task` to fail with exactly `expected`.
template <class T>
void expectTransportError(Task<T> task, const TransportError& expected) {
    // If the task succeeds, ADD_FAILURE records it and the test goes on. An exception of another
    // type is not caught here; it leaves the helper and GoogleTest reports it as a failure of the
    // whole test, so a raw link error that leaks through the fallback is noticed.
    try {
        runTask(std::move(task));
        ADD_FAILURE() << "expected " << expected.what();
    } catch (const TransportError& e) {
        EXPECT_EQ(e, expected) << e.what();
    }
}

// A link whose connect and send outcomes are fixed separately, counting what it was asked.
class ScriptedLink final : public ZunoTransport {
public:
    ScriptedLink(TransportKind kind, bool connects, bool delivers) : kind_(kind), connects_(connects), delivers_(delivers) {}
    TransportKind kind() const noexcept override { return kind_; }
    Task<void> connect() override {
        // Counted before the outcome is decided, so refused connects show up in the tally as well.
        ++connectCalls;
        if (!connects_) throw TransportError::unavailable(kind_);
        co_return;
    }
    Task<Bytes> send(ByteView payload) override {
        ++sendCalls;
        // A plain runtime_error, not a TransportError: the fallback has to treat any such failure
        // as a dropped link and must not pass it on to the caller.
        if (!delivers_) throw std::runtime_error("link dropped");
        // The first letter names the link's kind in the reply, so a test can tell who delivered.
        // Kind value 0 gives A, 1 gives B and 2 gives C; payload "x" sent over wss comes back as
        // "Cx".
        Bytes reply = bytesOf(std::string(1, static_cast<char>('A' + static_cast<int>(kind_))));
        reply.insert(reply.end(), payload.begin(), payload.end());
        co_return reply;
    }
    int connectCalls = 0;
    int sendCalls = 0;

private:
    TransportKind kind_;
    bool connects_;
    bool delivers_;
};

} // namespace

TEST(TransportKind, RawValuesMatchExactlyAndCasesKeepTheirOrder) {
    struct Case {
        std::string raw;
        std::optional<TransportKind> kind;
    };
    const Case cases[] = {
        {"kcp", kcp}, {"tcp", tcp}, {"wss", wss}, {"KCP", std::nullopt}, {"Tcp", std::nullopt},
        {" wss", std::nullopt}, {"wss ", std::nullopt}, {"", std::nullopt}, {"udp", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transportKindFromRawValue(c.raw), c.kind) << '"' << c.raw << '"';
        if (c.kind) {
            EXPECT_EQ(rawValue(*c.kind), c.raw);
        }
    }
    // The order matters beyond this list: ScriptedLink derives its reply letter from the numeric
    // value of the kind.
    EXPECT_EQ(Kinds(allTransportKinds.begin(), allTransportKinds.end()), (Kinds{kcp, tcp, wss}));
}

TEST(TransportError, EqualityGoesByCaseAndKind) {
    EXPECT_EQ(TransportError::unavailable(tcp), TransportError::unavailable(tcp));
    EXPECT_NE(TransportError::unavailable(tcp), TransportError::unavailable(wss));
    // Two different cases must differ even though only one of them carries a kind.
    EXPECT_NE(TransportError::unavailable(kcp), TransportError::noReachableTransport());
    EXPECT_STREQ(TransportError::unavailable(wss).what(), "unavailable(wss)");
}

TEST(MockTransport, EchoesWhileReachableAndRefusesWithoutRecordingOtherwise) {
    MockTransport mock(tcp);
    EXPECT_EQ(mock.kind(), tcp);
    EXPECT_TRUE(runTask(mock.reachable()));
    runTask(mock.connect());
    const Bytes first{1, 2, 3};
    EXPECT_EQ(runTask(mock.send(first)), first);
    EXPECT_EQ(runTask(mock.send(Bytes{})), Bytes{});

    runTask(mock.setReachable(false));
    expectTransportError(mock.connect(), TransportError::unavailable(tcp));
    expectTransportError(mock.send(Bytes{9}), TransportError::unavailable(tcp));
    // The empty payload counts as a real send and is recorded, while the refused {9} leaves no
    // trace.
    EXPECT_EQ(runTask(mock.sentPayloads()), (std::vector<Bytes>{first, Bytes{}}));

    runTask(mock.setReachable(true));
    EXPECT_EQ(runTask(mock.send(Bytes{7})), Bytes{7});
    // Going unreachable and back keeps the earlier record: first, the empty payload and {7} make
    // three.
    EXPECT_EQ(runTask(mock.sentPayloads()).size(), 3u);

    MockTransport down(wss, false);
    expectTransportError(down.connect(), TransportError::unavailable(wss));
}

TEST(FallbackTransport, ConnectPassTakesTheFirstReachableInListOrder) {
    auto kcpMock = std::make_shared<MockTransport>(kcp, false);
    auto tcpMock = std::make_shared<MockTransport>(tcp);
    auto wssMock = std::make_shared<MockTransport>(wss);
    FallbackTransport fallback({kcpMock, tcpMock, wssMock});
    EXPECT_EQ(runTask(fallback.activeKind()), std::nullopt);

    runTask(fallback.connect());
    // The pass stops at the first success, so wss is not even tried.
    EXPECT_EQ(runTask(fallback.attempts()), (Kinds{kcp, tcp}));
    EXPECT_EQ(runTask(fallback.activeKind()), tcp);

    // A second pass starts over at the head of the list; the log is never cleared.
    runTask(fallback.connect());
    EXPECT_EQ(runTask(fallback.attempts()), (Kinds{kcp, tcp, kcp, tcp}));

    // A pass where nothing connects leaves the previous active kind in place.
    runTask(tcpMock->setReachable(false));
    runTask(wssMock->setReachable(false));
    expectTransportError(fallback.connect(), TransportError::noReachableTransport());
    EXPECT_EQ(runTask(fallback.activeKind()), tcp);
    // The failed pass tried kcp, tcp and wss, which adds three entries to the four already logged.
    EXPECT_EQ(runTask(fallback.attempts()).size(), 7u);
}

TEST(FallbackTransport, EmptyListFailsConnectAndSendWithoutAttempts) {
    FallbackTransport fallback({});
    expectTransportError(fallback.connect(), TransportError::noReachableTransport());
    expectTransportError(fallback.send(Bytes{1}), TransportError::noReachableTransport());
    EXPECT_TRUE(runTask(fallback.attempts()).empty());
    // kind() has an answer even with no transport to ask, unlike activeKind(), which is empty
    // until something connects.
    EXPECT_EQ(fallback.kind(), kcp);
}

TEST(FallbackTransport, SendConnectsLazilyAndMovesOnWhenTheActiveLinkDrops) {
    auto kcpMock = std::make_shared<MockTransport>(kcp);
    auto tcpMock = std::make_shared<MockTransport>(tcp);
    auto wssMock = std::make_shared<MockTransport>(wss);
    FallbackTransport fallback({kcpMock, tcpMock, wssMock});
    const Bytes payload = bytesOf("hello");

    EXPECT_EQ(runTask(fallback.send(payload)), payload);
    // The log holds connect attempts, not sends. This first send had no active link, so it ran a
    // pass that ended at kcp.
    EXPECT_EQ(runTask(fallback.attempts()), (Kinds{kcp}));
    EXPECT_EQ(runTask(kcpMock->sentPayloads()), (std::vector<Bytes>{payload}));

    // The active link fails its send: this send does not go back to it and reconnects from the
    // rest of the list.
    runTask(kcpMock->setReachable(false));
    EXPECT_EQ(runTask(fallback.send(payload)), payload);
    EXPECT_EQ(runTask(fallback.attempts()), (Kinds{kcp, tcp}));
    EXPECT_EQ(runTask(fallback.activeKind()), tcp);
    // Still one payload: the mock refuses before recording, so the failed second send left nothing
    // here.
    EXPECT_EQ(runTask(kcpMock->sentPayloads()).size(), 1u);
    EXPECT_EQ(runTask(tcpMock->sentPayloads()), (std::vector<Bytes>{payload}));

    // The next send starts from the active kind, no pass needed.
    EXPECT_EQ(runTask(fallback.send(Bytes{2})), Bytes{2});
    EXPECT_EQ(runTask(fallback.attempts()).size(), 2u);

    // Everything drops: the send fails on tcp, the fresh pass tries what is left, and fails.
    runTask(tcpMock->setReachable(false));
    runTask(wssMock->setReachable(false));
    // The active tcp fails first and is ruled out for this send. The pass then goes back to the
    // head of the list and tries kcp and wss, which is why the log gains those two but no second
    // tcp. Unlike a failed connect(), which keeps the previous active kind, this failed send
    // leaves none.
    expectTransportError(fallback.send(payload), TransportError::noReachableTransport());
    EXPECT_EQ(runTask(fallback.attempts()), (Kinds{kcp, tcp, kcp, wss}));
    EXPECT_EQ(runTask(fallback.activeKind()), std::nullopt);

    // The next send starts a new round with every transport eligible again.
    runTask(kcpMock->setReachable(true));
    EXPECT_EQ(runTask(fallback.send(Bytes{3})), Bytes{3});
    EXPECT_EQ(runTask(fallback.activeKind()), kcp);
}

TEST(FallbackTransport, KindStaysKcpWhileAnotherKindIsActive) {
    FallbackTransport fallback({std::make_shared<MockTransport>(kcp, false), std::make_shared<MockTransport>(wss)});
    runTask(fallback.connect());
    EXPECT_EQ(runTask(fallback.activeKind()), wss);
    EXPECT_EQ(fallback.kind(), kcp);
}

// One send over links whose connect and send outcomes differ: the order links are tried in,
// and the bound of one try per link per send.
TEST(FallbackTransport, OneSendTriesEachLinkAtMostOnce) {
    // The two flags feed ScriptedLink directly: connects decides whether connect() throws,
    // delivers whether send() does.
    struct Link {
        TransportKind kind;
        bool connects;
        bool delivers;
    };
    // Expected results of one send of "x". The entries of sends match links by position and count
    // send() calls; attempts lists connect tries by kind, in order.
    struct Case {
        const char* name;
        std::vector<Link> links;
        std::optional<std::string> reply;  // none: fails with noReachableTransport
        Kinds attempts;
        std::vector<int> sends;
        std::optional<TransportKind> activeAfter;
    };
    // In the third row kcp connects, drops its one send and is set aside; tcp then connects and
    // answers "Bx", giving attempts {kcp, tcp} and sends {1, 1}. A link that does not connect is
    // logged as an attempt but gets no send, as in the row before it.
    const Case cases[] = {
        {"first delivers", {{kcp, true, true}, {tcp, true, true}}, "Ax", {kcp}, {1, 0}, kcp},
        {"skips what does not connect", {{kcp, false, true}, {tcp, false, true}, {wss, true, true}}, "Cx",
         {kcp, tcp, wss}, {0, 0, 1}, wss},
        {"connects but drops, next delivers", {{kcp, true, false}, {tcp, true, true}}, "Bx", {kcp, tcp}, {1, 1}, tcp},
        {"every link connects and drops", {{kcp, true, false}, {tcp, true, false}, {wss, true, false}}, std::nullopt,
         {kcp, tcp, wss}, {1, 1, 1}, std::nullopt},
        {"a failed link is not reconnected in the same send", {{kcp, false, true}, {tcp, true, false}, {wss, false, true}},
         std::nullopt, {kcp, tcp, wss}, {0, 1, 0}, std::nullopt},
        // The first link of the active kind is the one used, even when a later one connected.
        {"same kind later in the list", {{kcp, true, false}, {kcp, true, true}}, std::nullopt, {kcp, kcp}, {1, 0},
         kcp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both vectors hold the same objects: links keeps the concrete type so that the counters
        // can be read afterwards, transports is what the fallback takes.
        std::vector<std::shared_ptr<ScriptedLink>> links;
        std::vector<std::shared_ptr<ZunoTransport>> transports;
        for (const auto& l : c.links) {
            links.push_back(std::make_shared<ScriptedLink>(l.kind, l.connects, l.delivers));
            transports.push_back(links.back());
        }
        FallbackTransport fallback(transports);
        if (c.reply) {
            EXPECT_EQ(stringOf(runTask(fallback.send(bytesOf("x")))), *c.reply);
        } else {
            expectTransportError(fallback.send(bytesOf("x")), TransportError::noReachableTransport());
        }
        EXPECT_EQ(runTask(fallback.attempts()), c.attempts);
        for (std::size_t i = 0; i < links.size(); ++i) {
            EXPECT_EQ(links[i]->sendCalls, c.sends[i]) << "link " << i;
            // The bound is one, not an exact count, because links after the one that delivered are
            // not connected at all.
            EXPECT_LE(links[i]->connectCalls, 1) << "link " << i;
        }
        EXPECT_EQ(runTask(fallback.activeKind()), c.activeAfter);
    }
}
