/*
 * Checks what a mini program's own loopback origin answers for a file of its package, and under
 * which content policies. miniOriginContentPolicy builds the host's policy from manifest and site,
 * narrowedManifestPolicy keeps those directives of the manifest's own policy that do not widen it,
 * and miniOriginAnswer sends the two as separate headers. A browser enforces each policy it
 * receives, so the second header can take rights away but not add any.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/MiniProgram/MiniContentPolicy.hpp"
#include "app/MiniProgram/MiniOriginAnswer.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno {
namespace {

namespace fs = std::filesystem;

// The fields are filled by position, so a change in the order of IOSMiniManifest's members has to
// be followed here. Just the scopes, domains and policy text vary between tests.
IOSMiniManifest program(std::vector<std::string> scopes, std::set<std::string> domains, std::string csp) {
    std::vector<MiniPermission> permissions;
    for (auto& s : scopes) permissions.push_back({s, ""});
    return IOSMiniManifest{"demo", "演示", "1.0.0", "dev.example.com", "index.html", URL{}, permissions, domains, csp};
}

// The first address is the origin the program is served from, the second value is the path prefix
// its files sit under, and the third is the origin allowed to embed it, which comes back in
// frame-ancestors.
const MiniOriginSite site{"http://127.0.0.1:5001", "/k3y/", "http://127.0.0.1:5000"};

// Returns all values in order rather than the first, so a test can see a header that is sent twice
// or not at all. The name is compared in exact letter case.
std::vector<std::string> headerValues(const MiniOriginAnswer& a, std::string_view name) {
    std::vector<std::string> values;
    for (const auto& [n, v] : a.headers)
        if (n == name) values.push_back(v);
    return values;
}

TEST(MiniOriginAnswer, ProxyModeAllowsNoConnectionAndOpenModeOnlyTheListedHttpsHosts) {
    // The listed host appears nowhere in this policy: without the "network.open" scope the page
    // itself gets no connection to it.
    const auto proxy = miniOriginContentPolicy(program({}, {"api.example.com"}, ""), site);
    EXPECT_EQ(proxy, "default-src 'none'; script-src http://127.0.0.1:5001; style-src http://127.0.0.1:5001; "
                     "img-src http://127.0.0.1:5001 data:; font-src http://127.0.0.1:5001; media-src http://127.0.0.1:5001; "
                     "connect-src 'none'; frame-src 'none'; worker-src 'none'; object-src 'none'; form-action 'none'; "
                     "base-uri 'none'; frame-ancestors http://127.0.0.1:5000");

    // Hosts get an https scheme and come in the sorted order of the set. The middle entry contains
    // a semicolon, which would end the directive and start a new script-src, so the whole entry is
    // left out while its neighbours stay.
    const auto open = miniOriginContentPolicy(
        program({"network.open"}, {"api.example.com", "evil.com; script-src *", "cdn.example.com"}, ""), site);
    EXPECT_NE(open.find("connect-src https://api.example.com https://cdn.example.com;"), std::string::npos) << open;
    EXPECT_NE(open.find("img-src http://127.0.0.1:5001 data: https://api.example.com https://cdn.example.com;"), std::string::npos);
    EXPECT_EQ(open.find("evil.com"), std::string::npos) << "a host that would break the policy is left out";
    EXPECT_NE(open.find("script-src http://127.0.0.1:5001;"), std::string::npos) << "scripts stay on the program's own origin";
}

TEST(MiniOriginAnswer, TheManifestPolicyOnlyNarrowsTheHosts) {
    const auto proxyHost = miniOriginContentPolicy(program({}, {"api.example.com"}, ""), site);
    const auto openHost = miniOriginContentPolicy(program({"network.open"}, {"api.example.com"}, ""), site);
    struct Case {
        const char* what;
        std::string host;
        std::string csp;
        std::string kept;
        std::vector<std::string> dropped;
    };
    // A directive is kept or dropped whole: script-src 'self' 'unsafe-inline' is not cut down to
    // 'self'. One the host does not set, such as manifest-src, is measured against the host's
    // default-src 'none'. The first occurrence of a name counts even when it is dropped, so the
    // later manifest-src 'none' goes too. Names come out in lower case, a comma starts a new
    // policy as it does in the header, and the dropped names keep their order and repeats.
    const Case cases[] = {
        {"nothing", proxyHost, "", "", {}},
        {"a narrower fetch directive", proxyHost, "img-src 'none'", "img-src 'none'", {}},
        {"its own origin, also as 'self'", proxyHost, "script-src 'self'; Style-Src http://127.0.0.1:5001",
         "script-src 'self'; style-src http://127.0.0.1:5001", {}},
        {"a source the host does not allow", proxyHost, "script-src 'self' 'unsafe-inline'; img-src 'none'", "img-src 'none'",
         {"script-src"}},
        {"connections the host refuses", proxyHost, "connect-src https://api.example.com", "", {"connect-src"}},
        {"connections open mode allows", openHost, "connect-src https://api.example.com", "connect-src https://api.example.com", {}},
        {"a default wider than the host's", proxyHost, "default-src 'self'", "", {"default-src"}},
        {"a default that narrows", proxyHost, "default-src 'none'; script-src 'self'", "default-src 'none'; script-src 'self'", {}},
        {"a directive falling back to the host's default", proxyHost, "manifest-src https://x.example; manifest-src 'none'", "",
         {"manifest-src", "manifest-src"}},
        {"reporting", proxyHost, "img-src 'none'; report-uri https://collector.example/r; report-to g", "img-src 'none'",
         {"report-uri", "report-to"}},
        {"a second policy in the text", proxyHost, "img-src 'none', report-uri /r", "img-src 'none'", {"report-uri"}},
        {"the first of a repeated directive holds", proxyHost, "img-src 'none'; img-src *", "img-src 'none'", {"img-src"}},
        {"embedding only narrower", proxyHost, "frame-ancestors 'none'; base-uri *", "frame-ancestors 'none'", {"base-uri"}},
        {"a sandbox may only take away", proxyHost, "sandbox allow-scripts; sandbox allow-same-origin", "sandbox allow-scripts",
         {"sandbox"}},
        {"trusted types narrow", proxyHost, "require-trusted-types-for 'script'", "require-trusted-types-for 'script'", {}},
        {"what is no restriction", proxyHost, "upgrade-insecure-requests; webrtc 'allow'; navigate-to *", "",
         {"upgrade-insecure-requests", "webrtc", "navigate-to"}},
        {"text that could break the header", proxyHost, "img-src 'none'\r\nSet-Cookie: a=1; font-src 'n\x01'; \x02x 'none'", "",
         {"img-src", "font-src", "(unreadable)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto narrowed = narrowedManifestPolicy(c.csp, c.host, site.origin);
        EXPECT_EQ(narrowed.policy, c.kept);
        EXPECT_EQ(narrowed.dropped, c.dropped);
    }
}

TEST(MiniOriginAnswer, ServesOnlyUnderTheContainersPrefixWithItsPolicies) {
    // The package sits one level below the temporary directory so that a path can climb out and
    // come back in by name, as the %2e%2e/pkg case does.
    const fs::path root = paths::makeTempDirectory() / "pkg";
    fs::create_directories(root);
    std::ofstream(root / "index.html") << "<p>hi</p>";
    std::ofstream(root / "logo.png") << "png";
    const MiniSchemeHandler files(root);
    const auto manifest = program({}, {}, "img-src 'none'");
    struct Case {
        const char* target;
        int status;
        const char* type;
        const char* body;
    };
    // The prefix is removed first and the rest is resolved against the package root.
    // "%2e%2e/pkg/index.html" decodes to a path that ends inside the root again and is served,
    // while "../other/index.html" ends outside and gives 404. The prefix includes its closing
    // slash, so "/k3yindex.html" does not match. Below the prefix a 404 names the path; elsewhere
    // it does not.
    const Case cases[] = {
        {"/k3y/index.html", 200, "text/html; charset=utf-8", "<p>hi</p>"},
        {"/k3y/index.html?x=1#top", 200, "text/html; charset=utf-8", "<p>hi</p>"},
        {"/k3y/logo.png", 200, "image/png", "png"},
        {"/k3y/missing.js", 404, "text/plain; charset=utf-8", "File not found: /missing.js"},
        {"/k3y/%2e%2e/pkg/index.html", 200, "text/html; charset=utf-8", "<p>hi</p>"},
        {"/k3y/../other/index.html", 404, "text/plain; charset=utf-8", "File not found: /../other/index.html"},
        {"/other/index.html", 404, "text/plain; charset=utf-8", "File not found"},
        {"/k3yindex.html", 404, "text/plain; charset=utf-8", "File not found"},
        {"/index.html", 404, "text/plain; charset=utf-8", "File not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto a = miniOriginAnswer(files, manifest, site, c.target);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(headerValues(a, "Content-Type"), std::vector<std::string>{c.type});
        EXPECT_EQ(std::string(a.body.begin(), a.body.end()), c.body);
        // Holds for the 404 rows as well: an error answer carries both policies, the host's first
        // and then the manifest's.
        EXPECT_EQ(headerValues(a, "Content-Security-Policy"),
                  (std::vector<std::string>{miniOriginContentPolicy(manifest, site), "img-src 'none'"}));
        EXPECT_EQ(headerValues(a, "X-Content-Type-Options"), std::vector<std::string>{"nosniff"});
        EXPECT_EQ(headerValues(a, "Cache-Control"), std::vector<std::string>{"no-store"});
        EXPECT_TRUE(headerValues(a, "Set-Cookie").empty());
    }
    // A manifest policy that would split the header, or report elsewhere, is not sent; the host's own still is.
    const auto split = miniOriginAnswer(files, program({}, {}, "img-src 'none'\r\nSet-Cookie: a=1"), site, "/k3y/index.html");
    EXPECT_EQ(headerValues(split, "Content-Security-Policy").size(), 1u);
    EXPECT_TRUE(headerValues(split, "Set-Cookie").empty());
    const auto reporting = miniOriginAnswer(files, program({}, {}, "report-uri https://collector.example/r"), site, "/k3y/index.html");
    // The expected value is built from an empty policy text, which works because the host's policy
    // does not depend on the manifest's csp.
    EXPECT_EQ(headerValues(reporting, "Content-Security-Policy"),
              std::vector<std::string>{miniOriginContentPolicy(program({}, {}, ""), site)});
}

} // namespace
} // namespace zuno
