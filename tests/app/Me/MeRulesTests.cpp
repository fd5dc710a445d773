/*
 * Checks the rules that turn stored and server values into what the Me pages show: handles,
 * destinations, media addresses, error texts, devices, friends and times. The `MeStore` rules are
 * called directly with fixed input, with no session or mounted view. Some rules build on others: a
 * friend row passes through the media-address rule and ends as a `FriendProfile`, which has its
 * own rule for an empty handle.
 */
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "app/Me/MeModels.hpp"
#include "app/Me/MeStore.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/Api/ApiRecords.hpp"

using namespace zuno;

namespace {

TEST(MeModels, FriendHandleIsNeverEmpty) {
    struct Case {
        std::int64_t id;
        std::string given, stored;
    };
    // Only an empty handle is replaced, by "zuno_" and the id, sign included: -7 gives "zuno_-7".
    // A single space counts as given and is kept.
    for (const auto& c : std::vector<Case>{{42, "", "zuno_42"}, {0, "", "zuno_0"}, {-7, "", "zuno_-7"}, {3, " ", " "}, {3, "@a", "@a"}})
        EXPECT_EQ(FriendProfile(c.id, "n", c.given, "", "").zunoID, c.stored) << c.id << " '" << c.given << "'";
    // Tags are compared in order, so the same two tags swapped make a different profile.
    EXPECT_NE(FriendProfile(1, "n", "h", "", "", {"a", "b"}), FriendProfile(1, "n", "h", "", "", {"b", "a"}));
    EXPECT_TRUE(FriendProfile(1, "n", "h", "", "").tags.empty());
    EXPECT_EQ(MeStore::placeholderProfile(), (MeProfile{0, "我", "", "", "", "heart.fill", "", false}));
}

TEST(MeModels, DestinationsAndResetStates) {
    // A new destination changes this count and the one for `reachableDestinations` below; the
    // first and last entries are pinned as well.
    EXPECT_EQ(allMeDestinations.size(), 21u);
    EXPECT_EQ(allMeDestinations.front(), MeDestination::profile);
    EXPECT_EQ(allMeDestinations.back(), MeDestination::search);
    // Two destinations sharing one raw value would fail here, since the value can lead back to
    // just one of them.
    for (auto d : allMeDestinations) EXPECT_EQ(meDestinationFromRawValue(rawValue(d)), d);
    EXPECT_EQ(meDestinationFromRawValue("blacklist"), MeDestination::blacklist);
    EXPECT_EQ(meDestinationFromRawValue("Blacklist"), std::nullopt);
    EXPECT_EQ(meDestinationFromRawValue(""), std::nullopt);
    EXPECT_EQ(MeStore().reachableDestinations().size(), 21u);

    EXPECT_EQ(IdentityResetState::blocked("a"), IdentityResetState::blocked("a"));
    EXPECT_NE(IdentityResetState::blocked("a"), IdentityResetState::blocked("b"));
    // A blocked state without a reason is still blocked and must not compare equal to idle.
    EXPECT_NE(IdentityResetState::blocked(""), IdentityResetState::idle());
}

TEST(MeRules, MediaAddressesBecomeAbsoluteOnTheApiRoot) {
    // The base has a port and a path on purpose: the results keep the port but drop "/prefix/".
    // Text that already has a scheme is only trimmed. In anything else "?" and "#" are encoded as
    // part of the path, and two leading slashes remain path instead of naming another host.
    const std::string base = "https://api.example.test:8443/prefix/";
    struct Case {
        std::string text, expected;
    };
    const std::vector<Case> table = {
        {"", ""},
        {"   \n", ""},
        {"  https://cdn.example.test/a.jpg?x=1 ", "https://cdn.example.test/a.jpg?x=1"},
        {"/avatars/1.jpg", "https://api.example.test:8443/avatars/1.jpg"},
        {"avatars/1.jpg", "https://api.example.test:8443/avatars/1.jpg"},
        {"/a b?c#d", "https://api.example.test:8443/a%20b%3Fc%23d"},  // the whole text is the path
        {"//evil.test/x", "https://api.example.test:8443//evil.test/x"},
        {"头像.jpg", "https://api.example.test:8443/%E5%A4%B4%E5%83%8F.jpg"},
    };
    for (const auto& c : table) EXPECT_EQ(MeStore::absoluteMediaURL(c.text, base), c.expected) << c.text;

    // The root is what stands before "v1/rpc", without the query, so a path such as "/api/"
    // survives here.
    EXPECT_EQ(MeStore::apiRoot("http://127.0.0.1:9/v1/rpc"), "http://127.0.0.1:9/");
    EXPECT_EQ(MeStore::apiRoot("https://h.test/api/v1/rpc?x=1"), "https://h.test/api/");
}

TEST(MeRules, FriendErrorsBecomeCodesOrServerTexts) {
    struct Case {
        std::exception_ptr error;
        std::string expected;
    };
    // Held as exception pointers so that a plain `runtime_error` fits beside the `ZunoError`
    // cases. A text carried by a network, server or payload error is shown as it is; when it is
    // empty, a network error has its own code and the other two take the caller's fallback.
    const std::vector<Case> table = {
        {std::make_exception_ptr(ZunoError::network("offline now")), "offline now"},
        {std::make_exception_ptr(ZunoError::network("")), "network_unavailable_retry_available"},
        {std::make_exception_ptr(ZunoError::auth(AuthError::tokenInvalid())), "friend_requires_login"},
        {std::make_exception_ptr(ZunoError::server(409, "friend.blocked")), "friend.blocked"},
        {std::make_exception_ptr(ZunoError::server(500, "")), "fallback_code"},
        {std::make_exception_ptr(ZunoError::payload("bad reply")), "bad reply"},
        {std::make_exception_ptr(ZunoError::payload("")), "fallback_code"},
        {std::make_exception_ptr(ZunoError::timeout(30)), "network_timeout_retry_available"},
        {std::make_exception_ptr(std::runtime_error("other")), "other"},
    };
    for (const auto& c : table) EXPECT_EQ(MeStore::friendErrorMessage(c.error, "fallback_code"), c.expected);

    struct ProfileCase {
        ZunoError error;
        std::string expected;
    };
    // Stricter than the friend rule: the texts of network and payload errors are dropped. For
    // server errors the status decides first, so 400 and 401 ignore their key "k", while 409
    // passes its key on and an empty key gives the fallback.
    const std::vector<ProfileCase> profile = {
        {ZunoError::network("x"), "network_unavailable_retry_available"},
        {ZunoError::auth(AuthError::requiresLogin()), "profile_update_requires_login"},
        {ZunoError::server(400, "k"), "profile_validation_failed"},
        {ZunoError::server(401, "k"), "profile_update_requires_login"},
        {ZunoError::server(409, "user.taken"), "user.taken"},
        {ZunoError::server(500, ""), "fb"},
        {ZunoError::payload("x"), "fb"},
        {ZunoError::timeout(1), "network_timeout_retry_available"},
    };
    for (const auto& c : profile) EXPECT_EQ(MeStore::profileErrorMessage(c.error, "fb"), c.expected) << c.error.what();
}

TEST(MeRules, ServerRowsBecomeDisplayRecords) {
    // Only the id and an unknown platform number are set, so every other column shows its
    // placeholder.
    DeviceSummary bare;
    bare.deviceID = 42;
    bare.platform = 7;
    EXPECT_EQ(MeStore::serverDevice(bare), (TrustedDevice{"42", "未命名设备", "未知平台", "未记录", "服务端记录", false}));
    // The last-seen time is left empty and the login time is 7200 seconds ago, which reads as two
    // hours.
    DeviceSummary full{9, 2, "3.1", "Pixel", std::nullopt, Date::now().addingTimeInterval(-7200), true};
    auto row = MeStore::serverDevice(full);
    EXPECT_EQ(row.platform, "Android");
    EXPECT_EQ(row.region, "App 3.1");
    EXPECT_EQ(row.lastActive, "2小时前") << "the login time stands in for a missing last-seen time";
    EXPECT_TRUE(row.current);
    for (auto [code, name] : std::vector<std::pair<int, std::string>>{{1, "iOS"}, {2, "Android"}, {3, "macOS"}, {4, "Windows"}, {0, "未知平台"}})
        EXPECT_EQ(MeStore::platformName(code), name);

    // With no names set, the handle becomes "user_42", not "zuno_42": the row rule fills it before
    // `FriendProfile` could see it empty. The avatar is trimmed and placed on the host, losing the
    // base's "/x/".
    FriendSummary f;
    f.userID = 42;
    f.avatarURL = " /a.jpg ";
    f.remark = "同学";
    EXPECT_EQ(MeStore::friendProfile(f, "http://h.test/x/"), FriendProfile(42, "用户 42", "user_42", "http://h.test/a.jpg", "同学"));

    // The two ids differ so that the check can tell them apart: the substitute name uses the
    // requester's 42, not the request's 5.
    FriendRequestSummary r;
    r.requestID = 5;
    r.requesterID = 42;
    r.nickname = "";
    EXPECT_EQ(MeStore::friendRequest(r).nickname, "用户 42");
    r.nickname = "  ";
    EXPECT_EQ(MeStore::friendRequest(r).nickname, "  ") << "used as received";

    struct Kind {
        std::string kind, text;
    };
    // Kinds are matched exactly, so "Created" is unknown and, like any kind not in the rule, is
    // shown unchanged. An empty kind reads as a request that was sent.
    for (const auto& k : std::vector<Kind>{{"created", "好友申请已发送"},
                                           {"already_pending", "好友申请已发送，等待对方通过"},
                                           {"already_friend", "已经是好友"},
                                           {"reverse_pending", "对方已申请添加你，请到新的朋友处理"},
                                           {"blocked", "对方暂时无法接收你的好友申请"},
                                           {"", "好友申请已发送"},
                                           {"Created", "Created"},
                                           {"something_new", "something_new"}})
        EXPECT_EQ(MeStore::friendRequestMessage(k.kind), k.text) << k.kind;
}

TEST(MeRules, RelativeDeviceTimes) {
    // A fixed time is passed in, so the results do not depend on the clock. Earlier times read as
    // past and later ones as future, in the largest unit that fits: 180 seconds become 3 minutes.
    const Date now = Date(1'700'000'000);
    EXPECT_EQ(MeStore::relativeDeviceTime(std::nullopt, now), "未记录");
    EXPECT_EQ(MeStore::relativeDeviceTime(now.addingTimeInterval(-30), now), "30秒钟前");
    EXPECT_EQ(MeStore::relativeDeviceTime(now.addingTimeInterval(-180), now), "3分钟前");
    EXPECT_EQ(MeStore::relativeDeviceTime(now.addingTimeInterval(-3 * 86400), now), "3天前");
    EXPECT_EQ(MeStore::relativeDeviceTime(now.addingTimeInterval(3600), now), "1小时后");
}

} // namespace
