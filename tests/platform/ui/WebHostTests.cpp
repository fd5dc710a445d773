/*
 * Checks the web host from its access rules up to whole browser sessions: who gets an answer, what
 * page events do to the screen, how sign-ins and scrolls travel, and what a restart keeps. The
 * socket tests share one path: connect, read the full redraw, write events, read the replies in
 * the order they come, then check screen state and counters once the coroutine has ended. Inside
 * the coroutines the checks are EXPECT macros, because a fatal ASSERT expands to a plain return,
 * which a coroutine may not contain.
 */
#include <functional>

#include "platform/ui/FrameOrigin.hpp"
#include "tests/platform/ui/WebHostFixture.hpp"

using namespace zuno::test::webhost;

namespace {

TEST(WebAccessRules, SecretsAreFreshAndOnlyTheExactPrefixRoutes) {
    WebAccess a, b;
    // 64 hex digits stand for 32 bytes. The next check also pins lower case, which the host's own
    // check of a kept secret relies on further down.
    EXPECT_EQ(a.secret().size(), 64u);
    EXPECT_EQ(a.secret().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a.secret(), b.secret());

    // WebAccess takes a secret of any form as it is, which makes short readable cases possible;
    // WebHost is the one that replaces a secret of the wrong form.
    WebAccess w("s3cr3t");
    w.setPort(8123);
    EXPECT_EQ(w.baseURL(), "http://127.0.0.1:8123/s3cr3t/");
    // An empty route means the page itself and nullopt means refused, so the two must stay
    // distinct: "/s3cr3t/" gives "", while "/s3cr3t" without its closing slash gives nullopt.
    struct Case {
        const char* target;
        std::optional<std::string> route;
    } cases[] = {
        {"/s3cr3t/", ""},           {"/s3cr3t/app.js", "app.js"}, {"/s3cr3t/ws", "ws"},
        {"/s3cr3t", std::nullopt},  {"/", std::nullopt},          {"", std::nullopt},
        {"/s3cr3tX/", std::nullopt}, {"/S3CR3T/", std::nullopt},  {"/s3cr3/t/", std::nullopt},
        {"//s3cr3t/", std::nullopt}, {"http://127.0.0.1:8123/s3cr3t/", std::nullopt},
    };
    for (auto& c : cases) {
        auto r = w.route(c.target);
        // The route is copied into a string so that both branches have the type of the expected
        // value, and an empty route still compares unequal to nullopt.
        EXPECT_EQ(r ? std::optional<std::string>(std::string(*r)) : std::nullopt, c.route) << c.target;
    }
    for (auto* h : {"127.0.0.1:8123", "localhost:8123"}) EXPECT_TRUE(w.hostAllowed(h)) << h;
    for (auto* h : {"", "127.0.0.1", "127.0.0.1:8124", "evil.example:8123", "127.0.0.1.evil.example:8123", "[::1]:8123"})
        EXPECT_FALSE(w.hostAllowed(h)) << h;
    // An origin is scheme, host and port with no path, so even a closing slash makes it another
    // string. Browsers send "null" for pages that have no origin of their own, and that is refused
    // too.
    for (auto* o : {"http://127.0.0.1:8123", "http://localhost:8123"}) EXPECT_TRUE(w.originAllowed(o)) << o;
    for (auto* o : {"", "null", "https://127.0.0.1:8123", "http://127.0.0.1:8124", "http://evil.example", "http://127.0.0.1:8123/"})
        EXPECT_FALSE(w.originAllowed(o)) << o;
}

// A page that was away asks the server at its port, without the secret, to prove it knows it:
// the answer is the nonce's HMAC under a key derived from the secret, which the page's script
// computes the same way (the known answer below was computed apart from this code).
TEST(WebAccessRules, AProofAnswersOneNonceUnderTheSecretAndNothingElse) {
    const std::string secret(64, 'a');
    const std::string nonce = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    WebAccess w(secret);
    // The fixed answer pins the whole derivation. If the server's side changed alone, a page's
    // script would no longer agree with it, and comparing the server only with itself would not
    // show that.
    EXPECT_EQ(w.proof("/proof?n=" + nonce), "3e9fb37260f6d6d9fc7189738edc83a7ecf1761f6421de60ed4636326a66d9b9");
    // Only the first digit changes, from 0 to f, so the nonce keeps its valid form and the
    // difference must come from its value.
    const std::string other = "f" + nonce.substr(1);
    EXPECT_NE(w.proof("/proof?n=" + other), w.proof("/proof?n=" + nonce)) << "an answer serves its own nonce only";
    EXPECT_NE(WebAccess(std::string(64, 'b')).proof("/proof?n=" + nonce), w.proof("/proof?n=" + nonce));
    // Each target leaves the accepted form in one way: 63 digits, 65 digits, upper case, a further
    // parameter, another parameter name, no query, the secret put in front, and another path. All
    // must give no proof instead of a proof of something trimmed or normalised.
    for (const std::string& target : {"/proof?n=" + nonce.substr(1), "/proof?n=" + nonce + "0", "/proof?n=" + std::string(64, 'A'),
                                      "/proof?n=" + nonce + "&x=1", "/proof?m=" + nonce, std::string("/proof"), "/" + secret + "/proof?n=" + nonce,
                                      "/proofs?n=" + nonce})
        EXPECT_FALSE(w.proof(target)) << target;
}

// Takes the proof over HTTP, where the target carries no secret yet gets an answer, unlike the
// other paths outside the secret's prefix.
TEST_F(Fixture, AProofIsAnsweredAtOnceWithoutTheSecret) {
    const std::string nonce(64, '7');
    client([&]() -> Task<void> {
        auto res = co_await get("/proof?n=" + nonce, hostHeader());
        EXPECT_EQ(res.result(), http::status::ok);
        EXPECT_EQ(res[http::field::cache_control], "no-store");
        // base() is a slash, the 64 digits and a slash, so 64 characters from position 1 are the
        // secret alone.
        const std::string secret = base().substr(1, 64);
        // The expected value comes from a second WebAccess that shares nothing but the secret and
        // has no port set, so the proof may depend on the secret and the nonce only.
        EXPECT_EQ(res.body(), WebAccess(secret).proof("/proof?n=" + nonce));
        EXPECT_EQ(res.body().find(secret), std::string::npos);
        // With 65 digits the target is no proof request any more and is refused like any other
        // path without the secret.
        auto malformed = co_await get("/proof?n=" + nonce + "0", hostHeader());
        EXPECT_EQ(malformed.result(), http::status::forbidden);
    });
}

// Each refused row spoils one thing, the target, the host name or the origin, and keeps the rest
// right, so a failure points at the check that let it through.
TEST_F(Fixture, ServesOnlyUnderTheSecretToItsOwnHostNameAndOrigin) {
    struct Case {
        std::string target, host, origin;
        http::status status;
    };
    const std::string own = hostHeader();
    const std::string wrongSecret = "/" + std::string(64, 'a') + "/";
    // An unknown name below the secret is answered 404, but everything outside it 403: only a
    // caller who has the secret learns which names exist. A plain request without an Origin header
    // is served, since browsers leave it out when an address is opened directly.
    const std::vector<Case> cases = {
        {base(), own, "", http::status::ok},
        {base() + "app.js", own, "", http::status::ok},
        {base() + "app.css", own, ownOrigin(), http::status::ok},
        {base() + "etc/passwd", own, "", http::status::not_found},
        {"/", own, "", http::status::forbidden},
        {"/app.js", own, "", http::status::forbidden},
        {wrongSecret, own, "", http::status::forbidden},
        {base().substr(0, base().size() - 1), own, "", http::status::forbidden},
        // A page of another site that resolves its name to us (DNS rebinding) gets nothing.
        {base(), "evil.example:" + std::to_string(port), "", http::status::forbidden},
        {base(), "127.0.0.1", "", http::status::forbidden},
        // Another site's page fetching from us.
        {base(), own, "https://evil.example", http::status::forbidden},
        {base(), own, "null", http::status::forbidden},
    };
    client([&]() -> Task<void> {
        for (auto& c : cases) {
            auto res = co_await get(c.target, c.host, c.origin);
            EXPECT_EQ(res.result(), c.status) << c.target << " host " << c.host << " origin " << c.origin;
            if (c.status == http::status::ok) {
                // The page's address holds the secret, so this policy keeps the browser from
                // sending that address along as a referrer.
                EXPECT_EQ(res["Referrer-Policy"], "no-referrer");
            } else {
                EXPECT_EQ(res.body().find(base().substr(1, 64)), std::string::npos) << "a refusal must not tell the secret";
            }
        }
        auto page = co_await get(base(), own);
        EXPECT_NE(page.body().find("data-testid=\"Plus\""), std::string::npos);
        // The script's address is relative and so resolves below the secret's prefix. This works
        // because base() ends in a slash; without it the browser would ask for "/app.js", which is
        // refused.
        EXPECT_NE(page.body().find("<script src=\"app.js\">"), std::string::npos);
        EXPECT_NE(page[http::field::content_type].find("text/html"), std::string::npos);
        EXPECT_NE(page["Content-Security-Policy"].find("script-src 'self'"), std::string::npos);
    });
}

TEST_F(Fixture, WebSocketNeedsTheSecretTheHostNameAndTheOwnOrigin) {
    struct Case {
        std::string target, host, origin;
    };
    // As with plain requests, each row breaks one condition. The empty origin is refused here
    // although a plain GET without one is served: browsers send Origin with each WebSocket
    // handshake, so its absence means the caller is not a page.
    const std::vector<Case> refused = {
        {"/ws", hostHeader(), ownOrigin()},
        {"/" + std::string(64, '0') + "/ws", hostHeader(), ownOrigin()},
        {base() + "ws", hostHeader(), "https://evil.example"},
        {base() + "ws", hostHeader(), ""},
        {base() + "ws", "evil.example:" + std::to_string(port), ownOrigin()},
        {base() + "app.js", hostHeader(), ownOrigin()},
    };
    client([&]() -> Task<void> {
        for (auto& c : refused) {
            WebSocket ws(co_await asio::this_coro::executor);
            auto ec = co_await connect(ws, c.target, c.host, c.origin);
            EXPECT_TRUE(ec) << "handshake must fail: " << c.target << " host " << c.host << " origin " << c.origin;
        }
        // A refused handshake must not leave an entry behind in the count of clients.
        EXPECT_EQ(web->connectedClients(), 0u);
        WebSocket ws(co_await asio::this_coro::executor);
        // Both names for the loopback address are accepted, as long as host and origin carry the
        // right port.
        auto ec = co_await connect(ws, base() + "ws", "localhost:" + std::to_string(port), "http://localhost:" + std::to_string(port));
        EXPECT_FALSE(ec) << ec.message();
        auto full = co_await readJson(ws);
        EXPECT_EQ(full["t"], "full");
        co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
    });
}

// Follows one page through two changes of state. The host answers each with a "seen" count and
// then a patch, so the reads have to come in pairs.
TEST_F(Fixture, EventsFromThePageChangeStateAndComeBackAsPatches) {
    auto plus = keyOf("Plus");
    auto name = keyOf("Name");
    client([&]() -> Task<void> {
        WebSocket ws(co_await asio::this_coro::executor);
        auto ec = co_await connect(ws, base() + "ws", hostHeader(), ownOrigin());
        EXPECT_FALSE(ec);
        auto full = co_await readJson(ws);
        EXPECT_EQ(full["t"], "full");
        EXPECT_EQ(web->connectedClients(), 1u);
        ws.text(true);
        // Three messages go out before anything is read: one that is not JSON, one well formed for
        // a key no node has, and one real tap. Only the tap changes the screen, yet all three are
        // in the count that comes back.
        co_await ws.async_write(asio::buffer(std::string("not json {")), asio::use_awaitable);
        co_await ws.async_write(asio::buffer(event("tap", "no-such-key")), asio::use_awaitable);
        co_await ws.async_write(asio::buffer(event("tap", plus)), asio::use_awaitable);
        // Before a redraw the page hears how many of its messages the host had taken (refused
        // ones too): what it typed after those is newer than what the redraw shows.
        auto seen = co_await readJson(ws);
        EXPECT_EQ(seen["t"], "seen");
        EXPECT_EQ(seen["n"], 3);
        auto patch = co_await readJson(ws);
        EXPECT_EQ(patch["t"], "patch");
        // Only the text that shows the count has changed, so the patch has one operation; more
        // would mean that parts of the screen were sent again for nothing.
        EXPECT_EQ(patch["ops"].size(), 1u) << patch.dump();
        EXPECT_EQ(patch["ops"][0]["op"], "replace");
        EXPECT_NE(patch["ops"][0]["html"].get<std::string>().find("count 1"), std::string::npos);
        co_await ws.async_write(asio::buffer(event("input", name, "<b>x</b>")), asio::use_awaitable);
        // The count goes on over the life of the connection: three messages before, and this input
        // is the fourth.
        EXPECT_EQ((co_await readJson(ws))["n"], 4);
        auto typed = (co_await readJson(ws)).dump();
        // The markup in Echo and the typed tags both have to arrive escaped. The dump can be
        // searched directly because JSON leaves angle brackets and ampersands as they are.
        EXPECT_NE(typed.find("&lt;i&gt;&lt;b&gt;x&lt;/b&gt;&lt;/i&gt;"), std::string::npos) << typed;
        EXPECT_EQ(typed.find("<b>x"), std::string::npos);
        co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
    });
    EXPECT_EQ(*screen->count, 1);
    // State keeps the text exactly as typed; escaping belongs to the drawing of the page and must
    // not leak back into the value.
    EXPECT_EQ(*screen->name, "<b>x</b>");
    EXPECT_EQ(web->patchMessagesSent(), 2u);
    // Only the text that is not JSON counts as refused. The tap on an unknown key has a valid form
    // and simply finds nothing to act on.
    EXPECT_EQ(web->refusedMessages(), 1u);
}

// Messages go straight to handleEvent, without a socket. That matters for the one with broken
// UTF-8, which Beast would reject in a text message before the host ever saw it.
TEST_F(Fixture, MalformedPageEventsAreRefusedWithoutEffect) {
    const std::string plus = keyOf("Plus");
    // With an empty key the messages below would be refused for the wrong reason, and the test
    // would show nothing.
    ASSERT_FALSE(plus.empty());
    // Besides wrong types and missing fields, the list holds cases that are easy to let through: a
    // number too large for a double (1e400), a negative scroll offset, a field the message does
    // not know, text after the closing brace, a key with a quote inside it, and a "back" that
    // carries a key.
    const std::string messages[] = {
        "",
        "null",
        "[1,2,3]",
        "{\"t\":5}",
        "{\"t\":\"tap\"}",
        "{\"t\":\"tap\",\"k\":7}",
        "{\"t\":\"tap\",\"k\":\"" + plus + "\",\"n\":\"two\"}",
        "{\"t\":\"tap\",\"k\":\"" + plus + "\",\"n\":3}",
        "{\"t\":\"tap\",\"k\":\"" + plus + "\",\"n\":0}",
        "{\"t\":\"tap\",\"k\":\"" + plus + "\",\"extra\":1}",
        "{\"t\":\"tap\",\"k\":\"" + plus + "\"} trailing",
        "{\"t\":\"tap\",\"k\":\"" + plus + "\\\"]\"}",
        "{\"t\":\"tap\",\"k\":\"" + std::string(65, 'k') + "\"}",
        "{\"t\":\"drag\",\"k\":\"" + plus + "\",\"dx\":\"far\",\"dy\":1}",
        "{\"t\":\"drag\",\"k\":\"" + plus + "\",\"dx\":1}",
        "{\"t\":\"toggle\",\"k\":\"" + plus + "\",\"v\":\"yes\"}",
        "{\"t\":\"tab\",\"k\":\"xtabs\",\"i\":-1}",
        "{\"t\":\"scroll\",\"k\":\"" + plus + "\",\"y\":1e400}",
        "{\"t\":\"scroll\",\"k\":\"" + plus + "\",\"y\":-5}",
        "{\"t\":\"longpress\",\"k\":\"" + plus + "\",\"s\":{\"a\":{\"b\":1}}}",
        std::string("{\"t\":\"input\",\"k\":\"") + plus + "\",\"v\":\"\xff\xfe\"}",
        "{\"t\":\"unknown\"}",
        "{\"t\":\"back\",\"k\":\"" + plus + "\"}",
    };
    for (auto& m : messages) EXPECT_NO_THROW(web->handleEvent(m)) << m;
    // Runs whatever the messages may have queued before the count is read, so a late effect would
    // be noticed too.
    runUntilIdle();
    EXPECT_EQ(*screen->count, 0) << "no malformed message may tap";
    // Each message must be counted once. One that was dropped silently would leave this total
    // short even though the screen had not changed.
    EXPECT_EQ(web->refusedMessages(), std::size(messages));
    // The same key in a valid tap works, which shows that the zero above came from the refusals
    // and not from a wrong key or a host that had stopped listening.
    web->handleEvent("{\"t\":\"tap\",\"k\":\"" + plus + "\"}");
    runUntilIdle();
    EXPECT_EQ(*screen->count, 1);
}

TEST_F(Fixture, AnOversizedMessageClosesItsConnectionAndTheHostGoesOn) {
    auto plus = keyOf("Plus");
    // The value alone is 70 * 1024 = 71680 bytes. The message is otherwise a valid input event, so
    // its size is the only reason to refuse it.
    std::string huge = "{\"t\":\"input\",\"k\":\"" + keyOf("Name") + "\",\"v\":\"" + std::string(70 * 1024, 'x') + "\"}";
    client([&]() -> Task<void> {
        WebSocket ws(co_await asio::this_coro::executor);
        EXPECT_FALSE(co_await connect(ws, base() + "ws", hostHeader(), ownOrigin()));
        co_await readJson(ws);
        ws.text(true);
        // The host may close while this is still being sent, so an error of the write is accepted
        // and the read that follows decides the outcome.
        co_await ws.async_write(asio::buffer(huge), asio::as_tuple(asio::use_awaitable));
        beast::flat_buffer b;
        auto [ec, n] = co_await ws.async_read(b, asio::as_tuple(asio::use_awaitable));
        (void)n;
        EXPECT_TRUE(ec) << "the connection must close";
        // The close code tells the page why it was cut off; a connection merely dropped would
        // leave no such reason.
        EXPECT_EQ(ws.reason().code, websocket::close_code::too_big);

        // A new page connects and works.
        WebSocket again(co_await asio::this_coro::executor);
        EXPECT_FALSE(co_await connect(again, base() + "ws", hostHeader(), ownOrigin()));
        co_await readJson(again);
        again.text(true);
        co_await again.async_write(asio::buffer(event("tap", plus)), asio::use_awaitable);
        // The count starts at 1 on the new connection, so what the first one sent is not carried
        // over.
        EXPECT_EQ((co_await readJson(again))["n"], 1) << "a connection counts its own messages";
        auto patch = co_await readJson(again);
        EXPECT_EQ(patch["t"], "patch");
        co_await again.async_close(websocket::close_code::normal, asio::use_awaitable);
    });
    EXPECT_EQ(*screen->name, "") << "the oversized input must not land";
    EXPECT_EQ(*screen->count, 1);
}

} // namespace

// Takes sign-ins through each way they can end: no page to show them in, completed by the
// provider's callback, closed in the page, and declined at the provider. The presenter comes from
// the running host, and the pages and callbacks are played by this test.
TEST_F(Fixture, BrowserSignInsOpenInThePageAndComeBackWithoutTheSecret) {
    auto presenter = webAuthenticationPresenter();
    ASSERT_TRUE(presenter);
    EXPECT_EQ(presenter->redirectURI(), "http://127.0.0.1:" + std::to_string(port) + "/oauth/callback");
    EXPECT_EQ(presenter->redirectURI().find(base()), std::string::npos) << "the provider never learns the secret";

    // With no page to show it in, a sign-in cannot start.
    bool unavailable = false;
    // No socket is open at this point. Any other exception is swallowed by the last handler, so
    // the flag stays false and the wait below fails.
    asio::co_spawn(mainExecutor(), presenter->authenticate("https://id.example.com/a", "s0"),
                   [&](std::exception_ptr e, std::string) {
                       try {
                           if (e) std::rethrow_exception(e);
                       } catch (const WebAuthenticationUnavailable&) {
                           unavailable = true;
                       } catch (...) {
                       }
                   });
    ASSERT_TRUE(runUntil([&] { return unavailable; }, 5s));

    std::optional<std::string> callback;
    bool closedCancelled = false;
    std::optional<std::string> declinedCallback;
    client([&]() -> Task<void> {
        WebSocket ws(co_await asio::this_coro::executor);
        EXPECT_FALSE(co_await connect(ws, base() + "ws", hostHeader(), ownOrigin()));
        // The full redraw has to be taken first, or the next read would return it in place of the
        // "signin" message.
        co_await readJson(ws); // the first full page
        // Spawned and not awaited: authenticate ends only when the callback request arrives, and
        // this same coroutine sends that request further down. Awaiting it here would block until
        // the time limit.
        asio::co_spawn(mainExecutor(), presenter->authenticate("https://id.example.com/authorize?x=1", "st-1"),
                       [&](std::exception_ptr e, std::string url) {
                           if (!e) callback = url;
                       });
        auto open = co_await readJson(ws);
        EXPECT_EQ(open["t"], "signin");
        EXPECT_EQ(open["url"], "https://id.example.com/authorize?x=1");

        // A wrong state is answered 400 and leaves the sign-in open, as does the wrong host name
        // after it: the right callback still succeeds afterwards.
        auto foreign = co_await get("/oauth/callback?code=c&state=forged", hostHeader());
        EXPECT_EQ(foreign.result(), http::status::bad_request);
        auto rebound = co_await get("/oauth/callback?code=c&state=st-1", "evil.example:" + std::to_string(port));
        EXPECT_EQ(rebound.result(), http::status::forbidden) << "another host name is refused here too";
        auto back = co_await get("/oauth/callback?code=c&state=st-1", hostHeader());
        EXPECT_EQ(back.result(), http::status::ok);
        EXPECT_NE(back.body().find("登录已完成"), std::string::npos);
        // The state was used up by the first callback, so a repeat, such as a reload of the
        // finished window, finds no sign-in to complete.
        auto again = co_await get("/oauth/callback?code=c&state=st-1", hostHeader());
        EXPECT_EQ(again.result(), http::status::bad_request) << "a callback completes once";

        // The page reports the sign-in's window closed before the provider answered.
        asio::co_spawn(mainExecutor(), presenter->authenticate("https://id.example.com/authorize?x=2", "st-2"),
                       [&](std::exception_ptr e, std::string) {
                           try {
                               if (e) std::rethrow_exception(e);
                           } catch (const WebAuthenticationCancelled&) {
                               closedCancelled = true;
                           } catch (...) {
                           }
                       });
        // The page must have heard of this sign-in before it reports the window closed, so the
        // message is read first.
        EXPECT_EQ((co_await readJson(ws))["t"], "signin");
        co_await ws.async_write(asio::buffer(std::string(R"({"t":"signinclosed"})")), asio::use_awaitable);
        auto late = co_await get("/oauth/callback?code=c&state=st-2", hostHeader());
        EXPECT_EQ(late.result(), http::status::bad_request) << "a closed sign-in is over";

        // Declined at the provider: the window says so, and the app hears the error.
        asio::co_spawn(mainExecutor(), presenter->authenticate("https://id.example.com/authorize?x=3", "st-3"),
                       [&](std::exception_ptr e, std::string url) {
                           if (!e) declinedCallback = url;
                       });
        EXPECT_EQ((co_await readJson(ws))["t"], "signin");
        auto declined = co_await get("/oauth/callback?error=access_denied&state=st-3", hostHeader());
        EXPECT_EQ(declined.result(), http::status::ok);
        EXPECT_NE(declined.body().find("登录已取消"), std::string::npos) << declined.body();
        co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
    });
    // The completion handlers run on the main executor, possibly after the client coroutine has
    // ended, so their results are waited for and not read at once.
    ASSERT_TRUE(runUntil([&] { return callback.has_value(); }, 5s));
    // The caller gets the whole callback address, redirect URI and query, and can read the code
    // from it.
    EXPECT_EQ(callback, "http://127.0.0.1:" + std::to_string(port) + "/oauth/callback?code=c&state=st-1");
    EXPECT_TRUE(closedCancelled);
    ASSERT_TRUE(runUntil([&] { return declinedCallback.has_value(); }, 5s));
    EXPECT_NE(declinedCallback->find("error=access_denied"), std::string::npos);

    web->stop();
    EXPECT_FALSE(webAuthenticationPresenter()) << "a stopped host takes back its presenter";
}

namespace {

// A long lazy list that a screen scrolls itself to a row of, as the chat screen does on opening.
struct LongListScreen : Component {
    // The buttons capture copies of this proxy, and the copies share one state: a miss made
    // through a copy is read back from this member at the end of the scroll test.
    ScrollProxy proxy;
    std::vector<int> rows = [] {
        // Rows 0 to 199 get the anchors "row-0" to "row-199", so "row-500" below is an anchor that
        // does not exist.
        std::vector<int> v(200);
        for (int i = 0; i < 200; ++i) v[i] = i;
        return v;
    }();
    View body() override {
        auto p = proxy;
        return VStack({Button("newest", [p] { p.scrollTo("row-199", Alignment::bottom); }).accessibilityIdentifier("Newest"),
                       Button("middle", [p] { p.scrollTo("row-100", Alignment::center, Animation::standard()); })
                           .accessibilityIdentifier("Middle"),
                       Button("missing", [p] { p.scrollTo("row-500", Alignment::top); }).accessibilityIdentifier("Missing"),
                       ScrollView({LazyVStack({ForEach(rows, [](int i) { return "row-" + std::to_string(i); },
                                                       [](int i) { return Text("row " + std::to_string(i)); })})})
                           .scrollProxy(proxy)
                           .accessibilityIdentifier("Rows")});
    }
};
using ScrollFixture = FixtureOf<LongListScreen>;

} // namespace

// The page measures its rows itself, so a scroll a screen asks for goes to it by keys: the scroll
// view, the row (its place when it is not drawn yet), its anchor and where it comes to rest.
TEST_F(ScrollFixture, AScrollTheScreenAsksForReachesThePageByItsRow) {
    // What a scroll message should carry: the row's anchor, the resting place in the browser's
    // words (bottom becomes "end") and whether the move is animated, which is so only for the
    // button that passes an animation.
    struct Case {
        const char* button;
        const char* anchor;
        const char* block;
        bool animated;
    };
    const Case cases[] = {{"Newest", "row-199", "end", false}, {"Middle", "row-100", "center", true}};
    const auto rowsKey = keyOf("Rows");
    ASSERT_FALSE(rowsKey.empty());
    // The keys are gathered while the socket is open and compared with the host's tree afterwards.
    std::vector<std::pair<std::string, std::string>> rowKeys;  // anchor, the row's key as heard
    client([&]() -> Task<void> {
        WebSocket ws(co_await asio::this_coro::executor);
        EXPECT_FALSE(co_await connect(ws, base() + "ws", hostHeader(), ownOrigin()));
        EXPECT_EQ((co_await readJson(ws))["t"], "full");
        ws.text(true);
        // A row that is not in the list moves nothing: the next scroll heard is the one asked after it.
        co_await ws.async_write(asio::buffer(event("tap", keyOf("Missing"))), asio::use_awaitable);
        for (const auto& c : cases) {
            co_await ws.async_write(asio::buffer(event("tap", keyOf(c.button))), asio::use_awaitable);
            nlohmann::json m;
            // Each tap also brings other messages, such as the "seen" count, so everything up to
            // the next scroll is skipped. Had the missing row caused a scroll, it would be the
            // first one found here and its anchor would not match "row-199".
            do m = co_await readJson(ws);
            while (m["t"] != "scroll");
            EXPECT_EQ(m["k"], rowsKey) << c.button;
            EXPECT_EQ(m["a"], c.anchor) << c.button;
            EXPECT_EQ(m["p"], c.block) << c.button;
            EXPECT_EQ(m["s"], c.animated) << c.button;
            rowKeys.emplace_back(c.anchor, m["r"].get<std::string>());
        }
        // A reloaded page is shown the list where it was scrolled last.
        WebSocket again(co_await asio::this_coro::executor);
        EXPECT_FALSE(co_await connect(again, base() + "ws", hostHeader(), ownOrigin()));
        EXPECT_EQ((co_await readJson(again))["t"], "full");
        // The second page has sent nothing, so this scroll comes from what the host remembers:
        // "row-100" was the last target reached, after "row-199".
        auto kept = co_await readJson(again);
        EXPECT_EQ(kept["t"], "scroll");
        EXPECT_EQ(kept["a"], "row-100");
        co_await again.async_close(websocket::close_code::normal, asio::use_awaitable);
        co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
    });
    // Just the one tap on "missing" counts as a miss; the two scrolls that found their rows must
    // not.
    EXPECT_EQ(screen->proxy.state()->missed, 1);
    // Each key names the row of that anchor.
    for (const auto& [anchor, key] : rowKeys) {
        // Searches depth first and takes the first node whose anchor or id matches. It is held in
        // a std::function because a lambda needs a name to call itself.
        std::function<const Node*(const Node&)> find = [&](const Node& n) -> const Node* {
            if (n.anchor() == anchor || n.id == anchor) return &n;
            for (auto& k : n.children)
                if (auto* found = find(*k)) return found;
            return nullptr;
        };
        const Node* row = find(*host->tree());
        ASSERT_TRUE(row) << anchor;
        // The page may have heard the key before the row was drawn, so it has to be the same key
        // the row has in the tree, or the page could not find it.
        EXPECT_EQ(row->key().str(), key) << anchor;
    }
}

namespace {

// Framed pages come from the host's second origin alone, and only while the host runs.
TEST_F(Fixture, ThePageFramesOnlyTheFrameOriginOfThisHost) {
    auto frames = zuno::ui::frameOrigin();
    ASSERT_TRUE(frames);
    // A different port makes a different origin to the browser, which keeps framed content apart
    // from the page that holds it.
    EXPECT_NE(frames->port(), port);
    // Both names are listed because the page may be opened under either, and each is an origin of
    // its own.
    EXPECT_EQ(frames->parentOrigins(), ownOrigin() + " http://localhost:" + std::to_string(port));
    client([&]() -> Task<void> {
        auto page = co_await get(base(), hostHeader());
        const std::string policy(page["Content-Security-Policy"]);
        // The separators on both sides are part of the search: they show that frame-src holds this
        // one origin and nothing else.
        EXPECT_NE(policy.find("; frame-src " + frames->origin() + ";"), std::string::npos) << policy;
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
    });
    web->stop();
    EXPECT_FALSE(zuno::ui::frameOrigin());
}

} // namespace

namespace {

// A host started again with the address its last run kept serves the page at that address, and
// says it is another run, so a page the last run served loads itself anew; a secret not of the
// host's own form is replaced, and a kept port that is taken gives way to a free one when asked,
// with a new secret.
TEST_F(Fixture, AKeptAddressServesThePageAgainAsAnotherRun) {
    const std::string secret(64, 'a');
    // The run each page and full redraw come from.
    auto runOf = [&](WebHost& w) {
        // The helper connects through base() and port, so w has to be the fixture's own web, as it
        // is in both calls.
        const auto page = w.page();
        const auto at = page.find("data-instance=\"");
        EXPECT_NE(at, std::string::npos);
        // The marker data-instance=" is 15 characters long, so the run's 16 characters start right
        // behind it.
        std::string fromPage = page.substr(at + 15, 16);
        std::string fromRedraw;
        client([&]() -> Task<void> {
            WebSocket ws(co_await asio::this_coro::executor);
            auto ec = co_await connect(ws, base() + "ws", hostHeader(), ownOrigin());
            EXPECT_FALSE(ec) << ec.message();
            auto full = co_await readJson(ws);
            EXPECT_EQ(full["t"], "full");
            // A missing "i" gives an empty string, which then fails the comparison with the page's
            // value below.
            fromRedraw = full.value("i", "");
            co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
        });
        // Page and redraw must name the same run; if they differed, a fresh page would take its
        // own server for another one.
        EXPECT_EQ(fromPage, fromRedraw);
        return fromRedraw;
    };
    web.reset();
    WebHost::Options kept = options();
    kept.secret = secret;
    web = std::make_unique<WebHost>(*host, kept);
    port = web->start();
    EXPECT_EQ(web->url(), "http://127.0.0.1:" + std::to_string(port) + "/" + secret + "/");
    const auto firstRun = runOf(*web);

    // The old host has to be gone before the new one starts, or its listener would still hold the
    // port that is asked for again.
    web.reset();
    kept.port = port;
    web = std::make_unique<WebHost>(*host, kept);
    EXPECT_EQ(web->start(), port) << "the kept port again";
    EXPECT_EQ(web->url(), "http://127.0.0.1:" + std::to_string(port) + "/" + secret + "/");
    // Address and secret are the same as before, so this value is the only sign by which an open
    // page can tell that the host was started again.
    EXPECT_NE(runOf(*web), firstRun) << "another run says so";

    // The kept port taken by another server: a free one instead, or none when not asked.
    tcp::acceptor other(mainExecutor(), tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // The acceptor above was given a free port by the system and holds it to the end of the test,
    // so this port is sure to be taken.
    WebHost::Options taken = kept;
    taken.port = other.local_endpoint().port();
    // Without leave to move, a taken port is an error; the host must not quietly turn up at
    // another address.
    EXPECT_THROW(WebHost(*host, taken).start(), std::exception);
    taken.anyPortWhenTaken = true;
    // Runs beside web, which still uses the kept secret at its own port.
    WebHost elsewhere(*host, taken);
    EXPECT_NE(elsewhere.start(), taken.port);
    // A page left open at the taken port must never meet its secret at another one.
    EXPECT_NE(elsewhere.secret(), secret) << "the kept secret went to another port";
    EXPECT_EQ(elsewhere.url(), "http://127.0.0.1:" + std::to_string(elsewhere.port()) + "/" + elsewhere.secret() + "/");
    EXPECT_EQ(elsewhere.url().find(secret), std::string::npos);

    // One digit short, upper case, and a text of the right length (60 + 4 = 64) that holds path
    // characters, so checking the length alone would not be enough.
    for (const std::string& bad : {std::string(63, 'a'), std::string(64, 'A'), std::string(60, 'a') + "/../"}) {
        WebHost::Options o = options();
        o.secret = bad;
        WebHost w(*host, o);
        w.start();
        // start() still succeeds: the host runs under a secret of its own, and no part of its
        // address contains the refused one.
        EXPECT_EQ(w.url().find(bad), std::string::npos) << bad;
    }
}

} // namespace
