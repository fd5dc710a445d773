/*
 * Checks the proxy that carries a mini program's fetches: the host list, schemes, resolved
 * addresses, redirects, header stripping and limits. Most tests give it a scripted transport and
 * resolver that record what they are asked, then compare both the outcome and the requests sent;
 * an empty record shows that a refusal came before any transfer. Refusals by rule arrive as
 * MiniBridgeError with permissionDenied, while failures of the network arrive as NetError. The
 * scripted callbacks point back into their ScriptedTransport, so it must outlive the proxy built
 * over it. The last test runs the real client against a loopback server.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/MiniProgram/MiniNetworkProxy.hpp"
#include "app/MiniProgram/MiniProgramModels.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/net/NetError.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno {
namespace {

using test::runTask;
using Headers = std::map<std::string, std::string>;

// Answers from a script, one per hop, and keeps what the proxy sent. Names resolve through
// `names`; one it does not hold leads to a public address.
struct ScriptedTransport {
    // Matched to requests by position: the first request gets answers[0], the second answers[1].
    std::vector<HttpResponse> answers;
    std::vector<HttpRequest> sent;
    // Grows together with sent, so the same index in both describes the same hop.
    std::vector<HttpOptions> options;
    std::map<std::string, std::vector<std::string>> names;
    std::vector<std::string> resolved;

    MiniNetworkProxy::Resolver resolver() {
        // The host comes by value because the coroutine's frame must own it. The captured pointer
        // is different: it is read through the closure, so the callback stored in the proxy has to
        // live until the task has finished.
        return [this](std::string host, std::string) -> Task<std::vector<std::string>> {
            resolved.push_back(host);
            const auto it = names.find(host);
            co_return it == names.end() ? std::vector<std::string>{"93.184.216.34"} : it->second;
        };
    }

    MiniNetworkProxy::Transport transport() {
        return [this](HttpRequest r, HttpOptions o) -> Task<HttpResponse> {
            // Recorded before the check below, so a request without an answer still counts as
            // sent. With one answer scripted, the first call reads index 0 and the second, with
            // size 2 above 1, throws instead of repeating the last answer.
            sent.push_back(r);
            options.push_back(o);
            if (sent.size() > answers.size()) throw NetError(NetError::Kind::connection, "no answer scripted");
            co_return answers[sent.size() - 1];
        };
    }
};

HttpResponse redirect(int status, std::string location) { return {status, {{"Location", std::move(location)}}, {}}; }
HttpResponse page(int status, std::string body) { return {status, {{"Content-Type", "text/plain"}}, bytesOf(body)}; }

// The default list mixes letter case on purpose: a redirect to cdn.example.com only passes if
// "CDN.Example.com" is folded before the comparison.
MiniNetworkProxy proxyOver(ScriptedTransport& script, std::vector<std::string> domains = {"api.example.com", "CDN.Example.com"}) {
    MiniNetworkProxy::Options o;
    o.transport = script.transport();
    o.resolve = script.resolver();
    return MiniNetworkProxy(domains, o);
}

// The refusal a fetch ends in, or "" when it was answered.
std::string refusal(const MiniNetworkProxy& proxy, const std::string& url) {
    try {
        // Only MiniBridgeError is caught. A NetError leaves this helper and fails the calling
        // test, so a broken transfer is not mistaken for a refusal or for an answer.
        runTask(proxy.fetch(url, "GET", {}, std::nullopt));
        return "";
    } catch (const MiniBridgeError& e) {
        // The code is checked here once, so callers need to compare just the message.
        EXPECT_EQ(e.code, MiniBridgeErrorCode::permissionDenied);
        return e.message;
    }
}

TEST(MiniNetworkProxy, HostsMatchTheListExactlyInAnyLetterCase) {
    // The first two names differ only in letter case and must fold into one entry, which leaves
    // two.
    MiniNetworkProxy proxy(std::vector<std::string>{"API.example.com", "api.example.com", "cdn.example.com"});
    EXPECT_EQ(proxy.allowedDomains(), (std::set<std::string>{"api.example.com", "cdn.example.com"}));
    // The match covers the whole host, not a suffix: neither a subdomain, nor the parent domain,
    // nor the same name with a trailing dot gets through.
    const std::pair<const char*, bool> cases[] = {
        {"api.example.com", true}, {"Api.Example.COM", true}, {"cdn.example.com", true},
        {"x.api.example.com", false}, {"api.example.com.", false}, {"example.com", false}, {"", false},
    };
    for (const auto& [host, allowed] : cases) EXPECT_EQ(proxy.isDomainAllowed(host), allowed) << host;
    EXPECT_FALSE(MiniNetworkProxy(std::vector<std::string>{}).isDomainAllowed("api.example.com"));
}

TEST(MiniNetworkProxy, StripsCredentialAndFramingHeadersInAnyCaseAndKeepsTheRest) {
    // Two of these twelve entries survive. Names are compared without regard to letter case. The
    // entry with a line break in its value goes as a whole, since the break would start another
    // header line, and so does the name with a space, which HTTP does not allow in a header name.
    const Headers in{{"Cookie", "a=1"},          {"AUTHORIZATION", "Bearer x"}, {"proxy-authorization", "p"},
                     {"X-Csrf-Token", "t"},      {"x-totp", "1"},              {"Host", "evil.example"},
                     {"Content-Length", "0"},    {"Transfer-Encoding", "chunked"}, {"X-Api-Key", "k"},
                     {"Accept", "text/plain"},   {"X-Bad", "a\r\nInjected: 1"}, {"Bad Name", "v"}};
    EXPECT_EQ(MiniNetworkProxy::stripSensitiveHeaders(in), (Headers{{"Accept", "text/plain"}, {"X-Api-Key", "k"}}));
}

TEST(MiniNetworkProxy, RefusesHostsAndSchemesBeforeAnyTransfer) {
    struct Case {
        const char* url;
        const char* message;
    };
    // The host is judged before the scheme: the data URL has no host and is reported as a domain
    // refusal with an empty name, although its scheme would not pass either. The scheme messages
    // therefore need a listed host in the URL.
    const Case cases[] = {
        {"https://evil.example.com/x", "Domain not in allowed_domains: evil.example.com"},
        {"https://EVIL.example.com/x", "Domain not in allowed_domains: EVIL.example.com"}, // as the URL reports it
        {"https://x.api.example.com/", "Domain not in allowed_domains: x.api.example.com"},
        {"/relative/path", "Domain not in allowed_domains: "},
        {"data:text/plain,hi", "Domain not in allowed_domains: "},
        {"ftp://api.example.com/file", "Scheme not allowed: ftp"},
        {"ws://api.example.com/socket", "Scheme not allowed: ws"},
        {"http://api.example.com/plain", "Scheme not allowed: http"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ScriptedTransport script;
        auto proxy = proxyOver(script);
        try {
            runTask(proxy.fetch(c.url, "GET", {}, std::nullopt));
            ADD_FAILURE() << "fetched";
        } catch (const MiniBridgeError& e) {
            EXPECT_EQ(e.code, MiniBridgeErrorCode::permissionDenied);
            EXPECT_EQ(e.message, c.message);
        }
        EXPECT_TRUE(script.sent.empty());
    }
    ScriptedTransport script;
    // A method with a space in it would break the request line, so it is refused before the
    // transport is called.
    EXPECT_THROW(runTask(proxyOver(script).fetch("https://api.example.com/", "GE T", {}, std::nullopt)), MiniBridgeError);
    EXPECT_TRUE(script.sent.empty());
}

TEST(MiniNetworkProxy, SendsMethodHeadersBodyAndHandsBackEveryStatus) {
    // A 404 or a 500 is an answer to hand back, not an exception.
    for (int status : {200, 404, 500}) {
        ScriptedTransport script;
        script.answers = {page(status, "answer")};
        // The temporary proxy lives until the end of the full expression, and runTask finishes the
        // task within it, so the coroutine does not outlast the proxy.
        const auto r = runTask(proxyOver(script).fetch("https://Api.Example.com:8443/v1?q=1", "PUT",
                                                       {{"Cookie", "c"}, {"X-Api-Key", "k"}}, bytesOf("body")));
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.headers, (Headers{{"Content-Type", "text/plain"}}));
        EXPECT_EQ(r.body, bytesOf("answer"));
        ASSERT_EQ(script.sent.size(), 1u);
        // The URL goes out as it was written. Letter case is folded for the comparison with the
        // list, not in the request, and the resolver sees the same spelling.
        EXPECT_EQ(script.sent[0].url, "https://Api.Example.com:8443/v1?q=1");
        EXPECT_EQ(script.resolved, std::vector<std::string>{"Api.Example.com"});
        // The addresses that passed the check are handed to the transport. Without them the client
        // would look the name up again and could connect to an address that was not checked.
        EXPECT_EQ(script.options[0].addresses, std::vector<std::string>{"93.184.216.34"}) << "connects where it checked";
        EXPECT_EQ(script.sent[0].method, "PUT");
        EXPECT_EQ(script.sent[0].headers, (HeaderList{{"X-Api-Key", "k"}}));
        EXPECT_EQ(script.sent[0].body, bytesOf("body"));
        EXPECT_EQ(script.options[0].bodyLimit, MiniNetworkProxy::Options{}.maxBodyBytes);
        // The proxy may pass on slightly less than the full 30 s, so any value above 29 s and up
        // to 30 s is accepted.
        EXPECT_LE(script.options[0].timeout, std::chrono::milliseconds(30'000));
        EXPECT_GT(script.options[0].timeout, std::chrono::milliseconds(29'000));
    }
}

TEST(MiniNetworkProxy, ChecksEveryRedirectHopAndStopsAfterFive) {
    struct Case {
        const char* name;
        std::vector<HttpResponse> answers;
        std::vector<std::string> urls; // every address asked, in order
        const char* refusal;           // nullptr: the last answer comes back
    };
    // A relative Location is resolved against the address of the hop that sent it: "c?x=1"
    // received from /b becomes /c?x=1, not /a/c?x=1. A 302 without a Location has nowhere to lead
    // and is returned as the final answer.
    const Case cases[] = {
        {"relative hops stay on the host",
         {redirect(302, "/b"), redirect(301, "c?x=1"), page(200, "done")},
         {"https://api.example.com/a/start", "https://api.example.com/b", "https://api.example.com/c?x=1"},
         nullptr},
        {"to another listed host",
         {redirect(307, "https://cdn.example.com/f"), page(200, "done")},
         {"https://api.example.com/a/start", "https://cdn.example.com/f"},
         nullptr},
        {"to an unlisted host",
         {redirect(302, "https://evil.example.com/steal"), page(200, "never")},
         {"https://api.example.com/a/start"},
         "Domain not in allowed_domains: evil.example.com"},
        {"scheme-relative to an unlisted host",
         {redirect(302, "//evil.example.com/steal")},
         {"https://api.example.com/a/start"},
         "Domain not in allowed_domains: evil.example.com"},
        {"to another scheme on a listed host",
         {redirect(302, "file://api.example.com/etc/passwd")},
         {"https://api.example.com/a/start"},
         "Scheme not allowed: file"},
        {"down to plain http on the same host",
         {redirect(301, "http://api.example.com/a/start")},
         {"https://api.example.com/a/start"},
         "Scheme not allowed: http"},
        {"a redirect without Location is an answer",
         {{302, {}, bytesOf("moved")}},
         {"https://api.example.com/a/start"},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTransport script;
        script.answers = c.answers;
        auto proxy = proxyOver(script);
        if (c.refusal) {
            try {
                runTask(proxy.fetch("https://api.example.com/a/start", "GET", {}, std::nullopt));
                ADD_FAILURE() << "followed";
            } catch (const MiniBridgeError& e) {
                EXPECT_EQ(e.code, MiniBridgeErrorCode::permissionDenied);
                EXPECT_EQ(e.message, c.refusal);
            }
        } else {
            const auto r = runTask(proxy.fetch("https://api.example.com/a/start", "GET", {}, std::nullopt));
            EXPECT_EQ(r.status, c.answers.back().status);
        }
        // Compared for refused and answered cases alike. The first address is asked in each case,
        // and a refused target must be missing from the list. Where a page is scripted behind the
        // refused redirect, following it would have succeeded, so this comparison is what shows
        // that it was not.
        std::vector<std::string> asked;
        for (const auto& s : script.sent) asked.push_back(s.url);
        EXPECT_EQ(asked, c.urls);
    }

    // The limit counts redirects followed, not requests. Five redirects and a page take six
    // requests and succeed. With six redirects the sixth request is still answered by a redirect,
    // so the fetch ends in a NetError and no seventh request goes out.
    for (int redirects : {5, 6}) {
        SCOPED_TRACE(redirects);
        ScriptedTransport script;
        for (int i = 0; i < redirects; ++i) script.answers.push_back(redirect(302, "/hop" + std::to_string(i)));
        script.answers.push_back(page(200, "end"));
        auto proxy = proxyOver(script);
        if (redirects == 5) {
            EXPECT_EQ(runTask(proxy.fetch("https://api.example.com/", "GET", {}, std::nullopt)).body, bytesOf("end"));
        } else {
            EXPECT_THROW(runTask(proxy.fetch("https://api.example.com/", "GET", {}, std::nullopt)), NetError);
            EXPECT_EQ(script.sent.size(), 6u);
        }
    }
}

TEST(MiniNetworkProxy, ASeeOtherOrAPostRedirectContinuesAsAGetWithoutBody) {
    struct Case {
        int status;
        const char* method;
        const char* nextMethod;
        bool keepsBody;
    };
    // A 303 turns even a PUT into a GET, while 301 and 302 do so for POST and leave a PUT as it
    // is. With 307 and 308 both method and body are repeated. Whenever the method changes to GET,
    // the body must be dropped with it.
    const Case cases[] = {{303, "PUT", "GET", false}, {302, "POST", "GET", false}, {301, "POST", "GET", false},
                          {307, "POST", "POST", true}, {308, "PUT", "PUT", true}, {302, "PUT", "PUT", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + c.method);
        ScriptedTransport script;
        script.answers = {redirect(c.status, "/next"), page(200, "ok")};
        runTask(proxyOver(script).fetch("https://api.example.com/", c.method, {}, bytesOf("data")));
        ASSERT_EQ(script.sent.size(), 2u);
        EXPECT_EQ(script.sent[1].method, c.nextMethod);
        EXPECT_EQ(script.sent[1].body.empty(), !c.keepsBody);
    }
}

// Only public addresses: a literal host, a name, and a redirect hop to either are checked after
// resolution, before any connection there.
TEST(MiniNetworkProxy, ReachesOnlyPublicAddressesOnEveryHop) {
    struct Case {
        const char* address;
        const char* range; // nullptr: public
    };
    const Case cases[] = {
        {"127.0.0.1", "loopback"},        {"127.255.255.254", "loopback"}, {"10.0.0.1", "private"},
        {"10.255.255.255", "private"},    {"172.16.0.1", "private"},       {"172.31.255.255", "private"},
        {"192.168.1.1", "private"},       {"169.254.169.254", "link-local"}, {"169.254.0.1", "link-local"},
        {"0.0.0.0", "unspecified"},       {"0.1.2.3", "unspecified"},      {"::1", "loopback"},
        {"::", "unspecified"},            {"fc00::1", "private"},          {"fdff:ffff::1", "private"},
        {"fe80::1", "link-local"},        {"febf:ffff::1", "link-local"},  {"::ffff:127.0.0.1", "loopback"},
        {"::ffff:169.254.169.254", "link-local"}, {"100.64.0.1", "shared"}, {"64:ff9b::a9fe:a9fe", "link-local"},
        {"172.15.255.255", nullptr},      {"172.32.0.1", nullptr},         {"192.169.0.1", nullptr},
        {"169.255.0.1", nullptr},         {"8.8.8.8", nullptr},            {"2001:4860:4860::8888", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string a = c.address;
        const bool v6 = a.find(':') != std::string::npos;
        // An IPv6 literal needs brackets in a URL, and the allowed list holds it in that form too.
        // The refusal message names the address without them.
        const std::string literalHost = v6 ? "[" + a + "]" : a;
        const std::string why = c.range ? " (" + std::string(c.range) + ")" : "";
        const std::string literal = c.range ? "Address not allowed: " + a + why : "";
        // For a name, the message gives both the name asked for and the address behind it, so the
        // expected text differs from that of a literal.
        const std::string named = c.range ? "Address not allowed: inside.example.com resolves to " + a + why : "";

        // Asked for directly, by literal and by a name that resolves there (also beside a public address).
        ScriptedTransport script;
        script.names = {{"inside.example.com", {a}}, {"mixed.example.com", {"93.184.216.34", a}}};
        // One answer for each of the three fetches below. They are used up only when the address
        // is public.
        script.answers = std::vector<HttpResponse>(3, page(200, "ok"));
        auto proxy = proxyOver(script, {"api.example.com", literalHost, "inside.example.com", "mixed.example.com"});
        EXPECT_EQ(refusal(proxy, "https://" + literalHost + "/x"), literal);
        EXPECT_EQ(refusal(proxy, "https://inside.example.com/x"), named);
        // One address outside the public range is enough to refuse the whole name, even with a
        // public one listed before it.
        EXPECT_EQ(refusal(proxy, "https://mixed.example.com/x").empty(), !c.range);
        EXPECT_EQ(script.sent.size(), c.range ? 0u : 3u) << "a refused address is never connected to";
        if (!c.range) {
            // The indexes follow the order of the fetches above: the literal, the name with one
            // address, then the name with two. The last must pass on both addresses in the
            // resolver's order.
            EXPECT_EQ(script.options[0].addresses, std::vector<std::string>{a});
            EXPECT_EQ(script.options[1].addresses, std::vector<std::string>{a});
            EXPECT_EQ(script.options[2].addresses, (std::vector<std::string>{"93.184.216.34", a}));
        }

        // A redirect hop there from a public host.
        for (const std::string& location : {"https://" + literalHost + "/next", std::string("https://inside.example.com/next")}) {
            SCOPED_TRACE(location);
            ScriptedTransport hops;
            hops.names = script.names;
            hops.answers = {redirect(302, location), page(200, "ok")};
            auto redirected = proxyOver(hops, {"api.example.com", literalHost, "inside.example.com"});
            // For a public address both expected texts are empty, so the same comparison covers
            // the redirects that are followed.
            EXPECT_EQ(refusal(redirected, "https://api.example.com/start"), location.find("inside") != std::string::npos ? named : literal);
            // The request to the public start address goes out either way. A refused hop leaves it
            // at one, a followed hop makes two.
            EXPECT_EQ(hops.sent.size(), c.range ? 1u : 2u);
        }
    }

    // A name that resolves to nothing is a network failure.
    ScriptedTransport script;
    script.names = {{"nowhere.example.com", {}}};
    // An empty lookup breaks no rule, so it must surface as NetError rather than as a refusal.
    EXPECT_THROW(runTask(proxyOver(script, {"nowhere.example.com"}).fetch("https://nowhere.example.com/", "GET", {}, std::nullopt)),
                 NetError);
    EXPECT_TRUE(script.sent.empty());
    // The system's resolver is asked the same way: this machine's own name is refused.
    EXPECT_TRUE(refusal(MiniNetworkProxy(std::vector<std::string>{"localhost"}), "https://localhost/").starts_with(
        "Address not allowed: localhost resolves to "));
}

// A test build's development server is this machine's: a named server elsewhere opens no http
// road past the address check.
TEST(MiniNetworkProxy, OnlyALoopbackDevelopmentServerIsReachedOverHttp) {
    for (const std::string server : {"http://10.0.0.5:8080", "http://169.254.169.254:80", "http://dev.example.com:8080"}) {
        SCOPED_TRACE(server);
        ScriptedTransport script;
        script.answers = {page(200, "ok")};
        script.names = {{"dev.example.com", {"192.168.1.1"}}};
        MiniNetworkProxy::Options o;
        o.transport = script.transport();
        o.resolve = script.resolver();
        // Naming a server here is not enough to open http: it must also be on loopback, which none
        // of these three is.
        o.developmentServer = server;
        const auto host = URL::parse(server)->host.value();
        // The host is put on the allowed list, so the refusal can only come from the scheme and
        // not from the list.
        EXPECT_EQ(refusal(MiniNetworkProxy(std::vector<std::string>{host}, o), server + "/x"), "Scheme not allowed: http");
        EXPECT_TRUE(script.sent.empty());
    }
}

// The real client against a loopback server: credentials never arrive, the body cap and the
// time-out hold, and a redirect out of the list is not followed.
TEST(MiniNetworkProxy, FetchesFromALoopbackServer) {
    test::FakeServer server;
    server.handleHttp("/hello", [](const test::FakeHttpRequest&) {
        return test::FakeReply::http(201, bytesOf("hi")).withHeader("X-Answer", "1");
    });
    server.handleHttp("/big", [](const test::FakeHttpRequest&) { return test::FakeReply::http(200, Bytes(4096, 'x')); });
    // Late, not silent: a silent plain answer closes the connection at once.
    server.handleHttp("/slow", [](const test::FakeHttpRequest&) { return test::FakeReply::http(200).after(std::chrono::seconds(20)); });
    server.handleHttp("/away", [](const test::FakeHttpRequest&) {
        return test::FakeReply::http(302).withHeader("Location", "http://localhost:1/elsewhere");
    });
    // The port is known only once the server exists, so the base address has to be built from it
    // at run time.
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    MiniNetworkProxy::Options o;
    // Both limits are set well below what the handlers do: /slow answers after 20 s against 300
    // ms, and /big sends 4096 bytes against 1024.
    o.timeout = std::chrono::milliseconds(300);
    o.maxBodyBytes = 1024;
    EXPECT_EQ(refusal(MiniNetworkProxy(std::vector<std::string>{"127.0.0.1"}, o), base + "/hello"), "Scheme not allowed: http")
        << "only a development server named for the run";
    // Set only after the refusal above, so the same address is tried both without and with the
    // permission. It names scheme, host and port, and the next check shows that the port counts.
    o.developmentServer = base;
    MiniNetworkProxy proxy(std::vector<std::string>{"127.0.0.1"}, o);
    EXPECT_EQ(refusal(proxy, "http://127.0.0.1:" + std::to_string(server.port() + 1) + "/"), "Scheme not allowed: http")
        << "another port of the same machine is not the development server";

    const auto r = runTask(proxy.fetch(base + "/hello", "POST", {{"Authorization", "Bearer secret"}, {"X-Api-Key", "k"}}, bytesOf("b")));
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, bytesOf("hi"));
    EXPECT_EQ(r.headers.at("X-Answer"), "1");
    // Also shows that the two refused fetches before this one never reached the server: only the
    // POST to /hello has arrived.
    ASSERT_EQ(server.receivedHttp().size(), 1u);
    EXPECT_EQ(server.receivedHttp()[0].method, "POST");
    EXPECT_EQ(server.receivedHttp()[0].authorization, "");
    EXPECT_EQ(server.receivedHttp()[0].body, bytesOf("b"));

    try {
        runTask(proxy.fetch(base + "/big", "GET", {}, std::nullopt));
        ADD_FAILURE() << "answered";
    } catch (const NetError& e) {
        // The kind matters here: a body over the cap must be reported as too large, not returned
        // cut short.
        EXPECT_EQ(e.kind, NetError::Kind::tooLarge);
    }
    const auto started = std::chrono::steady_clock::now();
    try {
        runTask(proxy.fetch(base + "/slow", "GET", {}, std::nullopt));
        ADD_FAILURE() << "answered";
    } catch (const NetError& e) {
        EXPECT_STREQ(e.what(), "timed out");
    }
    // The lower bound is 250 ms, not the full 300, to leave some slack for timing. It rules out a
    // fetch that fails at once with the same message.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250)) << "waited out the time-out";
    // The target host localhost is not on the list, which holds only 127.0.0.1. The type of the
    // exception matters: a MiniBridgeError means the hop was refused by rule, whereas an attempted
    // connection that failed would give a NetError.
    EXPECT_THROW(runTask(proxy.fetch(base + "/away", "GET", {}, std::nullopt)), MiniBridgeError);
    server.stop();
}

} // namespace
} // namespace zuno
