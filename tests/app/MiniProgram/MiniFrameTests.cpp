/*
 * Follows a mini program's page from its files to the frame that shows it. Messages coming up from
 * the frame are decoded into a bridge request or a navigation, and only the bridge's receiver call
 * is passed down. Package files are turned into answers with a frame script in pages, a lock in
 * scripts and two security policies on top. The last test mounts a callback on a local origin,
 * checks which requests reach it, and fetches over a real connection until the mount is gone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/MiniProgram/MiniBridge.hpp"
#include "app/MiniProgram/MiniFrameMessage.hpp"
#include "app/MiniProgram/MiniFrameSite.hpp"
#include "app/MiniProgram/MiniManifestParser.hpp"
#include "app/MiniProgram/MiniSchemeHandler.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/ui/FrameOrigin.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno {
namespace {

namespace fs = std::filesystem;
using test::runTask;

// Joins the values of all headers with this name, compared without case, so a repeated header
// stays visible: two policies A and B give "A | B". A missing header gives an empty string. The
// four-iterator std::equal also compares lengths, so a mere prefix does not match.
std::string header(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
    std::string out;
    for (const auto& [n, v] : headers)
        if (std::equal(n.begin(), n.end(), name.begin(), name.end(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            out += (out.empty() ? "" : " | ") + v;
    return out;
}

// The address is taken by value, so the coroutine owns it and callers can pass a temporary.
Task<HttpResponse> get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return performHttp(std::move(request));
}

// The policy is pasted into the JSON text unescaped, so an argument with a double quote or
// backslash would change or break the manifest.
IOSMiniManifest manifest(const std::string& csp = "default-src 'none'; script-src 'self'") {
    return parseMiniManifest(R"({"app_id":"dev.sample","name":"示例","version":"1.0.0","developer":{"domain":"example.com"},
        "entry":"index.html","permissions":[],"network":{"allowed_domains":["api.example.com"]},"csp":")" + csp + "\"}",
                             *URL::parse("https://example.com/manifest.json"));
}

TEST(MiniFrameMessage, OnlyABridgeEnvelopeWithAnObjectWithinTheSizeCarriesARequest) {
    // The envelope must be an object whose one key holds an object; an empty object is enough.
    // Deep nesting is refused, but the last case shows that brackets within a string don't add to
    // the depth.
    const std::pair<std::string, bool> cases[] = {
        {R"({"zunoBridge":{"random_id":1,"api":"zuno.ui.showToast"}})", true},
        {R"({"zunoBridge":{}})", true},
        {R"({"zunoBridge":[1]})", false},
        {R"({"zunoBridge":"x"})", false},
        {R"({"zunoBridge":{},"more":1})", false},
        {R"({"other":{}})", false},
        {R"([{"zunoBridge":{}}])", false},
        {R"("zunoBridge")", false},
        {"", false},
        {"{\"zunoBridge\":{", false},
        {"{\"zunoBridge\":" + std::string(40, '[') + std::string(40, ']') + "}", false},
        {"{\"zunoBridge\":{\"a\":\"" + std::string(40, '[') + "\"}}", true},  // brackets inside a string are text
    };
    for (const auto& [text, carries] : cases) EXPECT_EQ(decodeMiniFrameMessage(text).has_value(), carries) << text;
    EXPECT_EQ(*decodeMiniFrameMessage(R"({"zunoBridge":{"random_id":7}})"), nlohmann::json({{"random_id", 7}}));

    const std::string big = R"({"zunoBridge":{"pad":")" + std::string(100, 'x') + "\"}}";
    // The limit is inclusive: a text of exactly that many bytes passes, and one byte less of
    // allowance refuses it.
    EXPECT_TRUE(decodeMiniFrameMessage(big, big.size()));
    EXPECT_FALSE(decodeMiniFrameMessage(big, big.size() - 1));
}

TEST(MiniFrameMessage, ANavigationIsAnAddressAloneWithinTheSize) {
    // An empty address is a decoded result and differs from nullopt, which means the message is no
    // navigation. The 20000-character address is refused for its size.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"({"zunoNavigate":"https://example.com/a"})", "https://example.com/a"},
        {R"({"zunoNavigate":""})", ""},
        {R"({"zunoNavigate":5})", std::nullopt},
        {R"({"zunoNavigate":{"url":"x"}})", std::nullopt},
        {R"({"zunoNavigate":"x","zunoBridge":{}})", std::nullopt},
        {R"({"zunoBridge":{}})", std::nullopt},
        {"{\"zunoNavigate\":\"" + std::string(20000, 'x') + "\"}", std::nullopt},
    };
    for (const auto& [text, address] : cases) EXPECT_EQ(decodeMiniFrameNavigation(text), address) << text.substr(0, 60);
}

TEST(MiniFrameMessage, OnlyTheBridgesReceiverCallGoesDownAndAsItsExactArgument) {
    const std::string answer = MiniBridge::serializeResponse(5, true, nlohmann::json("OK"), std::nullopt);
    const auto payload = miniReceiverPayload(answer);
    ASSERT_TRUE(payload);
    // Wrapping the payload again must give the same bytes, which shows that it was cut out and not
    // parsed and rewritten.
    EXPECT_EQ("window.__ZUNO_RECEIVER__(" + *payload + ")", answer);
    EXPECT_EQ(nlohmann::json::parse(*payload).at("random_id"), 5);
    // The call has to span the whole script: one without its closing parenthesis and one with a
    // statement in front are both refused.
    for (const char* other : {"alert(1)", "window.__ZUNO_RECEIVER__({}", "x;window.__ZUNO_RECEIVER__({})", ""})
        EXPECT_FALSE(miniReceiverPayload(other)) << other;
}

TEST(MiniFrameSite, TheFrameScriptIsTheFirstElementAfterAnyDoctype) {
    const std::pair<const char*, const char*> cases[] = {
        {"<!doctype html><p>x", "<!doctype html><S><p>x"},
        {"  <!DOCTYPE html>\n<html>", "  <!DOCTYPE html><S>\n<html>"},
        {"<html><script src=a.js></script>", "<S><html><script src=a.js></script>"},
        {"", "<S>"},
        {"<!doctype", "<!doctype<S>"},
    };
    for (const auto& [html, expected] : cases) {
        // <S> marks where the script element belongs in the expected text. It goes right behind
        // the doctype's closing bracket, or to the very start when there is no doctype; an
        // unclosed doctype runs to the end of the text.
        std::string want = expected;
        want.replace(want.find("<S>"), 3, "<script src=\"/p/__zuno_frame.js\"></script>");
        EXPECT_EQ(withFrameScript(html, "/p/__zuno_frame.js"), want) << html;
    }
}

TEST(MiniFrameSite, EveryScriptStartsWithTheLockBehindWhatMustStayFirst) {
    const std::string lock = miniFrameLockScript();
    // A 'use strict' directive works only ahead of other statements, and a #! line only at the
    // very start, so the lock goes behind them. 'use strictly' is no directive, so the lock goes
    // first. A #! line without a line break gets one, as the lock would otherwise be part of that
    // comment.
    const std::pair<std::string, std::string> cases[] = {
        {"let a = 1;", lock + "let a = 1;"},
        {"", lock},
        {"import a from './a.js'; a();", lock + "import a from './a.js'; a();"},
        {"'use strict';\nrun();", "'use strict';" + lock + "\nrun();"},
        {"\"use strict\"\nrun();", "\"use strict\"" + lock + "\nrun();"},
        {"/* licence */ 'use strict' ; run();", "/* licence */ 'use strict' ;" + lock + " run();"},
        {"// note\n\n'use strict';", "// note\n\n'use strict';" + lock},
        {"'use strictly'; run();", lock + "'use strictly'; run();"},
        {"#!/usr/bin/env node\nrun();", "#!/usr/bin/env node\n" + lock + "run();"},
        {"#!/usr/bin/env node", "#!/usr/bin/env node\n" + lock},
        {"/* never closed", lock + "/* never closed"},
    };
    for (const auto& [script, expected] : cases) EXPECT_EQ(withFrameLock(script), expected) << script;
    EXPECT_EQ(lock.find('\n'), std::string::npos) << "line numbers of the script stay";
}

TEST(MiniFrameSite, EntryAddressesArePercentEncodedBelowThePrefix) {
    const MiniOriginSite site{"http://127.0.0.1:9", "/ab/", ""};
    EXPECT_EQ(miniEntryAddress(site, "index.html"), "http://127.0.0.1:9/ab/index.html");
    // The question mark must become %3F, or the rest of the name would be read as a query. The
    // slash between folders stays as it is.
    EXPECT_EQ(miniEntryAddress(site, "pages/a b?.html"), "http://127.0.0.1:9/ab/pages/a%20b%3F.html");
    EXPECT_EQ(miniEntryAddress(site, "首页.html"), "http://127.0.0.1:9/ab/%E9%A6%96%E9%A1%B5.html");
}

struct FramePackage {
    // One level below the temporary directory, so the destructor removes the parent and takes both
    // away.
    fs::path root = paths::makeTempDirectory() / "pkg";
    FramePackage() {
        fs::create_directories(root);
        // Each stream is a temporary that closes at the end of its statement, so the content is
        // written out before a test reads the file.
        std::ofstream(root / "index.html") << "<!doctype html><title>t</title><script src=\"app.js\"></script>";
        std::ofstream(root / "app.js") << "let a = 1;";
        // Has the same name as the generated frame script, to show that the package can't replace
        // it.
        std::ofstream(root / "__zuno_frame.js") << "let shadowed = true;";
    }
    ~FramePackage() {
        // With an error code remove_all reports a failure there instead of throwing a filesystem
        // error out of the destructor.
        std::error_code ec;
        fs::remove_all(root.parent_path(), ec);
    }
};

TEST(MiniFrameSite, PagesGetTheFrameScriptScriptsTheLockAndEveryAnswerBothPolicies) {
    FramePackage pkg;
    MiniSchemeHandler files(pkg.root);
    const auto m = manifest();
    const MiniOriginSite site{"http://127.0.0.1:9", "/ab/", "http://127.0.0.1:8", "Zunora/1.0.0", true};

    auto page = miniFrameAnswer(files, m, site, "/ab/index.html?x=1");
    EXPECT_EQ(page.status, 200);
    const std::string body(page.body.begin(), page.body.end());
    EXPECT_TRUE(body.starts_with("<!doctype html><script src=\"/ab/__zuno_frame.js\"></script><title>")) << body;

    auto script = miniFrameAnswer(files, m, site, "/ab/__zuno_frame.js");
    EXPECT_EQ(script.status, 200);
    const std::string frameScript(script.body.begin(), script.body.end());
    // Equality with the generated script also rules out the package's own file of that name.
    EXPECT_EQ(frameScript, miniFrameScript(site));
    EXPECT_TRUE(frameScript.starts_with(miniFrameLockScript()));
    EXPECT_NE(frameScript.find(MiniBridge::bridgeInjectionScript()), std::string::npos);
    EXPECT_NE(frameScript.find("zunoNavigate"), std::string::npos);
    EXPECT_EQ(header(script.headers, "Content-Type"), "application/javascript; charset=utf-8");
    // A copy with the bridge switched off: the frame script must then leave out the injected
    // bridge.
    auto withoutBridge = site;
    withoutBridge.bridge = false;
    EXPECT_EQ(miniFrameScript(withoutBridge).find(MiniBridge::bridgeInjectionScript()), std::string::npos);

    auto js = miniFrameAnswer(files, m, site, "/ab/app.js");
    EXPECT_EQ(std::string(js.body.begin(), js.body.end()), miniFrameLockScript() + "let a = 1;");

    // Outside the site's prefix, although app.js exists in the package. The body must stay plain,
    // without the lock, despite the .js ending.
    auto elsewhere = miniFrameAnswer(files, m, site, "/zz/app.js");
    EXPECT_EQ(elsewhere.status, 404);
    EXPECT_EQ(std::string(elsewhere.body.begin(), elsewhere.body.end()), "File not found") << "an error answer is not a script";
    for (const auto* a : {&page, &script, &js, &elsewhere}) {
        // The host's policy and the manifest's are separate headers, joined here by header().
        // Browsers enforce both, so the manifest can narrow the host's rules but not loosen them.
        // The manifest's comes last and unchanged.
        const auto policies = header(a->headers, "Content-Security-Policy");
        EXPECT_NE(policies.find("connect-src 'none'"), std::string::npos) << policies;
        EXPECT_NE(policies.find("frame-ancestors http://127.0.0.1:8"), std::string::npos) << policies;
        EXPECT_TRUE(policies.ends_with(" | default-src 'none'; script-src 'self'")) << policies;
        EXPECT_EQ(header(a->headers, "X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(header(a->headers, "Set-Cookie"), "");
    }
}

TEST(FrameOrigin, AnswersOnlyItsOwnHostGetAndMountedPrefixes) {
    auto origin = std::make_shared<ui::FrameOrigin>();
    origin->start();
    // The port is read after start(), and this exact pair of address and port is what a request's
    // host is compared with.
    const std::string host = "127.0.0.1:" + std::to_string(origin->port());
    std::vector<std::string> asked;
    auto mount = origin->mount([&](std::string_view target) {
        asked.emplace_back(target);
        // Sets cookies in two spellings on purpose, so the checks below show that the origin
        // strips them from what a mount returns.
        return ui::FrameAnswer{200, {{"Set-Cookie", "a=1"}, {"set-cookie2", "b=2"}, {"Content-Type", "text/plain"}}, "ok"};
    });
    const auto p = mount.prefix();
    ASSERT_EQ(p.size(), 34u);

    struct Case {
        const char* method;
        std::string host, target;
        int status;
    };
    // A wrong method gives 405, a foreign host or port 403, and a path outside the mount 404. The
    // address without a port is accepted. Two of the 404 cases drop a single character from the
    // prefix, so a near match is not enough.
    const Case cases[] = {
        {"GET", host, p + "index.html", 200},
        {"HEAD", "127.0.0.1", p + "a/b.js?x", 200},
        {"POST", host, p + "index.html", 405},
        {"GET", "localhost:" + std::to_string(origin->port()), p + "index.html", 403},
        {"GET", "evil.example", p + "index.html", 403},
        {"GET", "127.0.0.1:1", p + "index.html", 403},
        {"GET", host, "/" + p.substr(2), 404},
        {"GET", host, p.substr(0, p.size() - 1), 404},
        {"GET", host, "/", 404},
        {"GET", host, "", 404},
    };
    for (const auto& c : cases) {
        const auto a = origin->answer(c.method, c.host, c.target);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.host << " " << c.target;
        EXPECT_EQ(header(a.headers, "Set-Cookie") + header(a.headers, "Set-Cookie2"), "");
        EXPECT_EQ(header(a.headers, "X-Content-Type-Options"), "nosniff");
    }
    // Only the two accepted requests reached the callback, with prefix and query intact. This has
    // to be checked before the real fetch, which calls it again.
    EXPECT_EQ(asked, (std::vector<std::string>{p + "index.html", p + "a/b.js?x"}));

    // Over a real connection, then gone with its mount.
    auto fetched = runTask(get(origin->origin() + p + "index.html"));
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(std::string(fetched.body.begin(), fetched.body.end()), "ok");
    EXPECT_EQ(header(fetched.headers, "Set-Cookie"), "");
    // Ends the mount while the origin keeps running, so the same address now answers 404 instead
    // of failing to connect. `p` is a copy and stays usable.
    mount.reset();
    EXPECT_EQ(origin->mountedSites(), 0u);
    EXPECT_EQ(runTask(get(origin->origin() + p + "index.html")).status, 404);
    origin->stop();
}

} // namespace
} // namespace zuno
