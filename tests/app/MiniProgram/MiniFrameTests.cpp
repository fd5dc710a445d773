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

std::string header(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
    std::string out;
    for (const auto& [n, v] : headers)
        if (std::equal(n.begin(), n.end(), name.begin(), name.end(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            out += (out.empty() ? "" : " | ") + v;
    return out;
}

Task<HttpResponse> get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return performHttp(std::move(request));
}

IOSMiniManifest manifest(const std::string& csp = "default-src 'self'") {
    return parseMiniManifest(R"({"app_id":"dev.sample","name":"示例","version":"1.0.0","developer":{"domain":"example.com"},
        "entry":"index.html","permissions":[],"network":{"allowed_domains":["api.example.com"]},"csp":")" + csp + "\"}",
                             *URL::parse("https://example.com/manifest.json"));
}

TEST(MiniFrameMessage, OnlyABridgeEnvelopeWithAnObjectWithinTheSizeCarriesARequest) {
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
    EXPECT_TRUE(decodeMiniFrameMessage(big, big.size()));
    EXPECT_FALSE(decodeMiniFrameMessage(big, big.size() - 1));
}

TEST(MiniFrameMessage, OnlyTheBridgesReceiverCallGoesDownAndAsItsExactArgument) {
    const std::string answer = MiniBridge::serializeResponse(5, true, nlohmann::json("OK"), std::nullopt);
    const auto payload = miniReceiverPayload(answer);
    ASSERT_TRUE(payload);
    EXPECT_EQ("window.__ZUNO_RECEIVER__(" + *payload + ")", answer);
    EXPECT_EQ(nlohmann::json::parse(*payload).at("random_id"), 5);
    for (const char* other : {"alert(1)", "window.__ZUNO_RECEIVER__({}", "x;window.__ZUNO_RECEIVER__({})", ""})
        EXPECT_FALSE(miniReceiverPayload(other)) << other;
}

TEST(MiniFrameSite, TheBridgeScriptIsTheFirstElementAfterAnyDoctype) {
    const std::pair<const char*, const char*> cases[] = {
        {"<!doctype html><p>x", "<!doctype html><S><p>x"},
        {"  <!DOCTYPE html>\n<html>", "  <!DOCTYPE html><S>\n<html>"},
        {"<html><script src=a.js></script>", "<S><html><script src=a.js></script>"},
        {"", "<S>"},
        {"<!doctype", "<!doctype<S>"},
    };
    for (const auto& [html, expected] : cases) {
        std::string want = expected;
        want.replace(want.find("<S>"), 3, "<script src=\"/p/__zuno_bridge.js\"></script>");
        EXPECT_EQ(withBridgeScript(html, "/p/__zuno_bridge.js"), want) << html;
    }
}

TEST(MiniFrameSite, EntryAddressesArePercentEncodedBelowThePrefix) {
    const MiniOriginSite site{"http://127.0.0.1:9", "/ab/", ""};
    EXPECT_EQ(miniEntryAddress(site, "index.html"), "http://127.0.0.1:9/ab/index.html");
    EXPECT_EQ(miniEntryAddress(site, "pages/a b?.html"), "http://127.0.0.1:9/ab/pages/a%20b%3F.html");
    EXPECT_EQ(miniEntryAddress(site, "首页.html"), "http://127.0.0.1:9/ab/%E9%A6%96%E9%A1%B5.html");
}

struct Package {
    fs::path root = paths::makeTempDirectory() / "pkg";
    Package() {
        fs::create_directories(root);
        std::ofstream(root / "index.html") << "<!doctype html><title>t</title><script src=\"app.js\"></script>";
        std::ofstream(root / "app.js") << "let a = 1;";
        std::ofstream(root / "__zuno_bridge.js") << "let shadowed = true;";
    }
    ~Package() {
        std::error_code ec;
        fs::remove_all(root.parent_path(), ec);
    }
};

TEST(MiniFrameSite, PagesGetTheBridgeAndEveryAnswerBothPolicies) {
    Package pkg;
    MiniSchemeHandler files(pkg.root);
    const auto m = manifest();
    const MiniOriginSite site{"http://127.0.0.1:9", "/ab/", "http://127.0.0.1:8"};

    auto page = miniFrameAnswer(files, m, site, "/ab/index.html?x=1");
    EXPECT_EQ(page.status, 200);
    const std::string body(page.body.begin(), page.body.end());
    EXPECT_TRUE(body.starts_with("<!doctype html><script src=\"/ab/__zuno_bridge.js\"></script><title>")) << body;

    auto script = miniFrameAnswer(files, m, site, "/ab/__zuno_bridge.js");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(std::string(script.body.begin(), script.body.end()), MiniBridge::bridgeInjectionScript());
    EXPECT_EQ(header(script.headers, "Content-Type"), "application/javascript; charset=utf-8");

    auto js = miniFrameAnswer(files, m, site, "/ab/app.js");
    EXPECT_EQ(std::string(js.body.begin(), js.body.end()), "let a = 1;");  // only pages are changed

    auto elsewhere = miniFrameAnswer(files, m, site, "/zz/app.js");
    EXPECT_EQ(elsewhere.status, 404);
    for (const auto* a : {&page, &script, &js, &elsewhere}) {
        const auto policies = header(a->headers, "Content-Security-Policy");
        EXPECT_NE(policies.find("connect-src 'none'"), std::string::npos) << policies;
        EXPECT_NE(policies.find("frame-ancestors http://127.0.0.1:8"), std::string::npos) << policies;
        EXPECT_TRUE(policies.ends_with(" | default-src 'self'")) << policies;
        EXPECT_EQ(header(a->headers, "X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(header(a->headers, "Set-Cookie"), "");
    }
}

TEST(FrameOrigin, AnswersOnlyItsOwnHostGetAndMountedPrefixes) {
    auto origin = std::make_shared<ui::FrameOrigin>();
    origin->start();
    const std::string host = "127.0.0.1:" + std::to_string(origin->port());
    std::vector<std::string> asked;
    auto mount = origin->mount([&](std::string_view target) {
        asked.emplace_back(target);
        return ui::FrameAnswer{200, {{"Set-Cookie", "a=1"}, {"set-cookie2", "b=2"}, {"Content-Type", "text/plain"}}, "ok"};
    });
    const auto p = mount.prefix();
    ASSERT_EQ(p.size(), 34u);

    struct Case {
        const char* method;
        std::string host, target;
        int status;
    };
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
    EXPECT_EQ(asked, (std::vector<std::string>{p + "index.html", p + "a/b.js?x"}));

    // Over a real connection, then gone with its mount.
    auto fetched = runTask(get(origin->origin() + p + "index.html"));
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(std::string(fetched.body.begin(), fetched.body.end()), "ok");
    EXPECT_EQ(header(fetched.headers, "Set-Cookie"), "");
    mount.reset();
    EXPECT_EQ(origin->mountedSites(), 0u);
    EXPECT_EQ(runTask(get(origin->origin() + p + "index.html")).status, 404);
    origin->stop();
}

TEST(MiniFrameSession, ServesThePackageUnderANewPrefixPerStartUntilItEnds) {
    Package pkg;
    auto origin = std::make_shared<ui::FrameOrigin>(ui::FrameOrigin::Options{.parentOrigins = "http://127.0.0.1:1"});
    origin->start();
    auto files = std::make_shared<MiniSchemeHandler>(pkg.root);
    auto first = MiniFrameSession::start(origin, nullptr, manifest(), files, nullptr);
    auto second = MiniFrameSession::start(origin, nullptr, manifest(), files, nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->site().prefix, second->site().prefix);
    EXPECT_EQ(first->entryAddress(), origin->origin() + first->site().prefix + "index.html");
    EXPECT_FALSE(MiniFrameSession::start(nullptr, nullptr, manifest(), files, nullptr));
    EXPECT_FALSE(MiniFrameSession::start(origin, nullptr, manifest(), nullptr, nullptr));

    auto page = runTask(get(first->entryAddress()));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(std::string(page.body.begin(), page.body.end()).find(first->site().prefix + "__zuno_bridge.js"), std::string::npos);
    EXPECT_NE(header(page.headers, "Content-Security-Policy").find("frame-ancestors http://127.0.0.1:1"), std::string::npos);

    const auto address = first->entryAddress();
    first.reset();
    EXPECT_EQ(runTask(get(address)).status, 404);
    EXPECT_EQ(runTask(get(second->entryAddress())).status, 200);
    origin->stop();
}

} // namespace
} // namespace zuno
