/*
 * Checks how manifest text becomes an IOSMiniManifest and how the small value types around it
 * compare and convert. Most of the parse tests start from a fresh valid document, edit its JSON
 * tree and turn it back into text, so the parser gets a string just as it would for a real
 * manifest. Failures are read from ManifestDecodingError through its kind and its coding path. The
 * records tests build their values directly, without the parser, and pin raw strings, table order,
 * equality and the retry flag.
 */
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "app/MiniProgram/MiniManifestParser.hpp"

namespace zuno {
namespace {

using Json = nlohmann::json;
using DecodeKind = ManifestDecodingError::Kind;

// The parse result is dereferenced without a check, so the text has to be a URL that URL::parse
// accepts.
URL address(const char* text) { return *URL::parse(text); }

// Builds a new tree on each call, so one case can erase or overwrite keys without touching the
// next. The failure table depends on its shape: two permissions give the indexes 0 and 1, and one
// allowed domain means that a pushed value lands at network.allowed_domains[1].
Json validDocument() {
    return Json::parse(R"({
      "app_id": "mini.notes",
      "name": "我的笔记",
      "version": "1.0.0",
      "developer": { "domain": "notes.example.com" },
      "entry": "index.html",
      "permissions": [
        { "scope": "profile", "purpose": "greeting" },
        { "scope": "contacts.pick", "purpose": "share" }
      ],
      "network": { "allowed_domains": ["api.example.com"] },
      "csp": "default-src 'self'"
    })");
}

IOSMiniManifest parse(const Json& doc, const char* url = "https://notes.example.com/manifest.json") {
    return parseMiniManifest(doc.dump(), address(url));
}

TEST(MiniManifestParse, AValidDocumentFillsEveryFieldAndTheCallersAddress) {
    auto doc = validDocument();
    doc["manifest_url"] = "https://elsewhere.example/manifest.json"; // no key sets the address
    // Unknown keys, at the top level as well as inside developer, must neither fail the parse nor
    // show up in the result.
    doc["extra"] = {{"nested", 1}};
    doc["developer"]["name"] = "ignored";
    const auto m = parse(doc);
    const IOSMiniManifest expected{
        .appID = "mini.notes",
        .name = "我的笔记",
        .version = "1.0.0",
        .developerDomain = "notes.example.com",
        .entry = "index.html",
        .manifestURL = address("https://notes.example.com/manifest.json"),
        .permissions = {{"profile", "greeting"}, {"contacts.pick", "share"}},
        .allowedDomains = {"api.example.com"},
        .csp = "default-src 'self'",
    };
    EXPECT_EQ(m, expected);
    // Neither scope in the document is "network.open", so the mode stays proxy.
    EXPECT_EQ(m.networkMode(), MiniNetworkMode::proxy);
}

// Each row makes one edit to a valid document and names the kind and path it must end in. An
// absent key gives keyNotFound, a null gives valueNotFound and a value of the wrong type gives
// typeMismatch. Paths join keys with dots and put list positions in brackets, so erasing the scope
// of the second permission is reported as permissions[1].scope.
TEST(MiniManifestParse, EveryRequiredKeyMissingNullOrMistypedFailsNamingIt) {
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        DecodeKind kind;
        const char* path;
    };
    // Keys are matched by exact spelling: appId or CSP does not stand in for app_id or csp, and
    // the expected key is then reported as absent.
    const Case cases[] = {
        {"no app_id", [](Json& d) { d.erase("app_id"); }, DecodeKind::keyNotFound, "app_id"},
        {"no name", [](Json& d) { d.erase("name"); }, DecodeKind::keyNotFound, "name"},
        {"version is a number", [](Json& d) { d["version"] = 1; }, DecodeKind::typeMismatch, "version"},
        {"no developer", [](Json& d) { d.erase("developer"); }, DecodeKind::keyNotFound, "developer"},
        {"developer is a string", [](Json& d) { d["developer"] = "x"; }, DecodeKind::typeMismatch, "developer"},
        {"no domain", [](Json& d) { d["developer"].erase("domain"); }, DecodeKind::keyNotFound, "developer.domain"},
        {"entry null", [](Json& d) { d["entry"] = nullptr; }, DecodeKind::valueNotFound, "entry"},
        {"permissions an object", [](Json& d) { d["permissions"] = Json::object(); }, DecodeKind::typeMismatch,
         "permissions"},
        {"permission without scope", [](Json& d) { d["permissions"][1].erase("scope"); }, DecodeKind::keyNotFound,
         "permissions[1].scope"},
        {"permission without purpose", [](Json& d) { d["permissions"][0].erase("purpose"); }, DecodeKind::keyNotFound,
         "permissions[0].purpose"},
        {"permission is a string", [](Json& d) { d["permissions"][0] = "profile"; }, DecodeKind::typeMismatch,
         "permissions[0]"},
        {"permission null", [](Json& d) { d["permissions"][0] = nullptr; }, DecodeKind::valueNotFound, "permissions[0]"},
        {"no network", [](Json& d) { d.erase("network"); }, DecodeKind::keyNotFound, "network"},
        {"no allowed_domains", [](Json& d) { d["network"].erase("allowed_domains"); }, DecodeKind::keyNotFound,
         "network.allowed_domains"},
        {"a domain is a number", [](Json& d) { d["network"]["allowed_domains"].push_back(7); }, DecodeKind::typeMismatch,
         "network.allowed_domains[1]"},
        {"no csp", [](Json& d) { d.erase("csp"); }, DecodeKind::keyNotFound, "csp"},
        {"camel case key", [](Json& d) { d["appId"] = d["app_id"]; d.erase("app_id"); }, DecodeKind::keyNotFound,
         "app_id"},
        {"capitalised key", [](Json& d) { d["CSP"] = d["csp"]; d.erase("csp"); }, DecodeKind::keyNotFound, "csp"},
        // Decoding order decides which of several faults is reported.
        {"name and version missing", [](Json& d) { d.erase("version"); d.erase("name"); }, DecodeKind::keyNotFound,
         "name"},
        {"csp and developer bad", [](Json& d) { d.erase("csp"); d["developer"] = 1; }, DecodeKind::typeMismatch,
         "developer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = validDocument();
        c.edit(doc);
        try {
            // A parse that returns goes on to ADD_FAILURE, so a row cannot pass by throwing
            // nothing.
            parse(doc);
            ADD_FAILURE() << "parsed";
        } catch (const ManifestDecodingError& e) {
            EXPECT_EQ(e.kind, c.kind);
            EXPECT_EQ(e.codingPath, c.path);
            // The message has to contain the path too, so that a log line with what() alone still
            // tells which key was at fault.
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos);
        }
    }
}

// Covers text that is no JSON, JSON cut off in the middle, and a string holding the byte 0xff,
// which cannot occur in UTF-8. Valid JSON whose top level is a list, string, number or null also
// counts as dataCorrupted, not as typeMismatch.
TEST(MiniManifestParse, TextThatIsNoObjectIsCorruptData) {
    for (const char* text : {"", "not json", "[]", "\"app\"", "42", "{\"app_id\": \"a\"", "null",
                             "{\"app_id\": \"\xff\"}"}) {
        SCOPED_TRACE(text);
        try {
            // Calls the parser directly because the parse helper takes a Json tree, and broken
            // text cannot be held in one.
            parseMiniManifest(text, address("https://a.example/manifest.json"));
            ADD_FAILURE() << "parsed";
        } catch (const ManifestDecodingError& e) {
            EXPECT_EQ(e.kind, DecodeKind::dataCorrupted);
        }
    }
}

TEST(MiniManifestParse, EmptyStringsAndListsAreAccepted) {
    auto doc = validDocument();
    // The parser asks for presence and type, not for content, so an empty string passes where a
    // missing key or a null would fail.
    for (const char* key : {"app_id", "name", "version", "entry", "csp"}) doc[key] = "";
    doc["developer"]["domain"] = "";
    doc["permissions"] = Json::array();
    doc["network"]["allowed_domains"] = Json::array();
    const auto m = parse(doc);
    EXPECT_TRUE(m.appID.empty());
    EXPECT_TRUE(m.permissions.empty());
    EXPECT_TRUE(m.allowedDomains.empty());
    EXPECT_EQ(m.networkMode(), MiniNetworkMode::proxy);
}

TEST(MiniManifestParse, PermissionsKeepOrderAndDuplicatesDomainsCollapseExactly) {
    auto doc = validDocument();
    doc["permissions"] = Json::parse(R"([{"scope":"a","purpose":"1"},{"scope":"b","purpose":"2"},
                                         {"scope":"a","purpose":"3"}])");
    // The first and third entries are equal and become one. The second differs in letter case and
    // the fourth in its leading space, so four entries leave three: domains are neither trimmed
    // nor folded here.
    doc["network"]["allowed_domains"] = {"api.example.com", "API.example.com", "api.example.com", " api.example.com"};
    const auto m = parse(doc);
    // Has to be an ASSERT, since the lines below index up to 2 and would read past the end of a
    // shorter list.
    ASSERT_EQ(m.permissions.size(), 3u);
    EXPECT_EQ(m.permissions[0].purpose, "1");
    EXPECT_EQ(m.permissions[2].purpose, "3");
    // The two entries for scope "a" have different purposes, "1" and "3", yet the same id, so an
    // id does not tell duplicates apart.
    EXPECT_EQ(m.permissions[0].id(), m.permissions[2].id());
    EXPECT_EQ(m.allowedDomains, (std::set<std::string>{"api.example.com", "API.example.com", " api.example.com"}));
}

TEST(MiniManifestRecords, NetworkModeIsOpenOnlyForTheExactScope) {
    struct Case {
        std::vector<std::string> scopes;
        MiniNetworkMode mode;
    };
    // The scope may stand anywhere in the list but must match as a whole: "share.open" before it
    // does no harm, while a capital letter or a space at either end leaves the mode at proxy.
    const Case cases[] = {
        {{}, MiniNetworkMode::proxy},
        {{"network.open"}, MiniNetworkMode::open},
        {{"profile", "share.open", "network.open"}, MiniNetworkMode::open},
        {{"Network.open"}, MiniNetworkMode::proxy},
        {{" network.open"}, MiniNetworkMode::proxy},
        {{"network.open "}, MiniNetworkMode::proxy},
        {{"network"}, MiniNetworkMode::proxy},
    };
    for (const auto& c : cases) {
        IOSMiniManifest m;
        for (const auto& s : c.scopes) m.permissions.push_back({s, "why"});
        EXPECT_EQ(m.networkMode(), c.mode) << testing::PrintToString(c.scopes);
    }
}

TEST(MiniManifestRecords, RawValuesConvertBothWaysAndNothingElseConverts) {
    const std::pair<MiniBridgeErrorCode, const char*> codes[] = {
        {MiniBridgeErrorCode::permissionDenied, "PERMISSION_DENIED"},
        {MiniBridgeErrorCode::permissionNotDeclared, "PERMISSION_NOT_DECLARED"},
        {MiniBridgeErrorCode::quotaExceeded, "QUOTA_EXCEEDED"},
        {MiniBridgeErrorCode::invalidArg, "INVALID_ARG"},
        {MiniBridgeErrorCode::timeout, "TIMEOUT"},
        {MiniBridgeErrorCode::networkError, "NETWORK_ERROR"},
        {MiniBridgeErrorCode::notAvailableInV1, "NOT_AVAILABLE_IN_V1"},
        {MiniBridgeErrorCode::bridgeCrashed, "BRIDGE_CRASHED"},
        {MiniBridgeErrorCode::userCancelled, "USER_CANCELLED"},
    };
    // Comparing the sizes first keeps the loop inside both tables. A new error code needs a row
    // here at the same position as in allMiniBridgeErrorCodes.
    ASSERT_EQ(allMiniBridgeErrorCodes.size(), std::size(codes));
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        EXPECT_EQ(allMiniBridgeErrorCodes[i], codes[i].first) << "table order";
        EXPECT_EQ(rawValue(codes[i].first), codes[i].second);
        EXPECT_EQ(miniBridgeErrorCodeFromRaw(codes[i].second), codes[i].first);
    }
    // Near misses have to give nullopt rather than the closest code: lookup is exact in letter
    // case and spaces.
    for (const char* other : {"", "permission_denied", "PERMISSION_DENIED ", "DOMAIN_NOT_ALLOWED", "OK"})
        EXPECT_EQ(miniBridgeErrorCodeFromRaw(other), std::nullopt) << other;

    EXPECT_EQ(rawValue(MiniNetworkMode::proxy), "proxy");
    EXPECT_EQ(rawValue(MiniNetworkMode::open), "open");
    EXPECT_EQ(miniNetworkModeFromRaw("proxy"), MiniNetworkMode::proxy);
    EXPECT_EQ(miniNetworkModeFromRaw("open"), MiniNetworkMode::open);
    for (const char* other : {"", "Open", "closed", " proxy"})
        EXPECT_EQ(miniNetworkModeFromRaw(other), std::nullopt) << other;
}

TEST(MiniManifestRecords, RetryableFollowsTheCodeWhenMadeOnly) {
    for (auto code : allMiniBridgeErrorCodes) {
        const bool expected = code == MiniBridgeErrorCode::timeout || code == MiniBridgeErrorCode::networkError ||
                              code == MiniBridgeErrorCode::bridgeCrashed;
        EXPECT_EQ(MiniBridgeError(code, "m").retryable, expected) << rawValue(code);
    }
    // The flag is worked out when the error is made and then stands on its own, so changing the
    // code from timeout to invalidArg leaves it true.
    MiniBridgeError e(MiniBridgeErrorCode::timeout, "slow");
    e.code = MiniBridgeErrorCode::invalidArg;
    EXPECT_TRUE(e.retryable);
    EXPECT_STREQ(e.what(), "slow");
    // Code and message are now the same on both sides. Only the flag differs, true against false,
    // so equality has to take it into account.
    EXPECT_NE(e, MiniBridgeError(MiniBridgeErrorCode::invalidArg, "slow"));
}

TEST(MiniManifestRecords, EqualityOfStatesResponsesAndAuditEntries) {
    using namespace mini_host_state;
    EXPECT_NE(MiniHostState(VisibleError{"QUOTA_EXCEEDED"}), MiniHostState(VisibleError{"CSP_BLOCKED"}));
    EXPECT_EQ(MiniHostState(Running{}), MiniHostState(Running{}));
    EXPECT_NE(MiniHostState(Running{}), MiniHostState(Idle{}));
    EXPECT_EQ(MiniHostState(Crashed{"x"}), MiniHostState(Crashed{"x"}));

    const MiniBridgeResponse absent{.ok = true, .api = "zuno.ui.showToast", .result = std::nullopt, .error = std::nullopt};
    auto empty = absent;
    // A result that is present but empty is not the same as no result, and equality must keep the
    // two apart.
    empty.result = "";
    EXPECT_NE(absent, empty);
    auto failed = absent;
    failed.error = MiniBridgeError(MiniBridgeErrorCode::timeout, "t");
    EXPECT_NE(absent, failed);
    EXPECT_EQ(failed, failed);

    const MiniBridgeAuditEvent a("app", "zuno.ui.showToast", "OK");
    const MiniBridgeAuditEvent b("app", "zuno.ui.showToast", "OK");
    // Events made without an id get one of their own, so two built from the same strings are still
    // unequal. Its 36 characters are the length of a UUID written with hyphens.
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id.size(), 36u);
    // With the id of a handed in, the same strings give an equal event, so the id was what set a
    // and b apart.
    EXPECT_EQ(MiniBridgeAuditEvent(a.id, "app", "zuno.ui.showToast", "OK"), a);
}

} // namespace
} // namespace zuno
