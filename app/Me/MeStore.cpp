// The Me store's state, account loading and the rules its operations share.
#include "app/Me/MeStore.hpp"


#include "app/App/ZunoSession.hpp"
#include "app/Components/LocalizedError.hpp"
#include "app/Me/MeStorage.hpp"
#include "app/Me/RelativeTime.hpp"
#include "app/Settings/AccountInfo.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/Background.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/foundation/Unicode.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace zuno {

namespace {

// Builds the store's starting state and fills it from the session, the server, the user defaults
// and the disk. loadCurrentAccount settles the user id first, since the id selects the stored
// switches, then awaits account, devices, friends and storage figures in turn and finally compares
// the friend count with the local database. The loaders publish rows built by the static mappers
// and report failures through lastError, where a later failure replaces an earlier one. The
// coroutines hold shared_from_this while suspended, so a shared_ptr must own the store before one
// is called.
const std::map<std::string, bool>& defaultPrivacy() {
    static const std::map<std::string, bool> m = {{"presenceVisibleToFriends", true},
                                                  {"allowFriendRequestByZunoID", true},
                                                  {"allowFriendRequestByQR", true},
                                                  {"searchByPhone", false}};
    return m;
}

// These keys are also the ones looked up in the user defaults: withStoredSwitches does not read
// back a key that is missing here.
const std::map<std::string, bool>& defaultNotifications() {
    static const std::map<std::string, bool> m = {{"messagePreview", false}, {"sound", true},       {"badge", true},
                                                  {"mentions", true},        {"pinnedChats", true}, {"moments", true}};
    return m;
}

// Where a user's switches kept on this device live in the user defaults.
std::string switchKey(std::int64_t userID, const std::string& group, const std::string& key) {
    // The id in the key keeps accounts on one device apart: user 42's phone search switch is kept
    // under "zunora.me.42.privacy.searchByPhone".
    return "zunora.me." + std::to_string(userID) + "." + group + "." + key;
}

// The defaults with the user's stored values over them.
std::map<std::string, bool> withStoredSwitches(std::int64_t userID, const std::string& group, std::map<std::string, bool> values) {
    // Without a user there is no key to read, so the values come back unchanged and nothing is
    // removed from the user defaults.
    if (userID <= 0) return values;
    auto& defaults = UserDefaults::standard();
    for (auto& [key, value] : values) {
        auto v = defaults.value(switchKey(userID, group, key));
        // A missing or non-boolean entry leaves the default in place.
        if (v && v->is_boolean()) value = v->get<bool>();
    }
    // Earlier versions kept the switches for whoever was signed in: nobody's to take over.
    for (const auto& entry : values) defaults.remove("zunora.me." + group + "." + entry.first);
    return values;
}

} // namespace

MeStore::MeStore(MeProfile profile_, std::optional<std::vector<FriendProfile>> friends_,
                 std::optional<std::vector<TrustedDevice>> devices_, MeStoreOptions options)
    : options_(options) {
    profile.set(std::move(profile_));
    friends.set(friends_.value_or(std::vector<FriendProfile>{}));
    devices.set(devices_.value_or(std::vector<TrustedDevice>{}));
    // Needs the profile set above. It runs inside the constructor, where shared_from_this would
    // throw, so adoptSwitchesOf must not use it. The placeholder profile has id 0 and therefore
    // gets the plain defaults.
    adoptSwitchesOf(profile->userID);
}

// Replaces both switch maps with those of the given user and remembers the id, under which
// persistSwitch files later changes.
void MeStore::adoptSwitchesOf(std::int64_t userID) {
    switchesUserID_ = userID;
    // The two friend-request switches are the server's: they keep what the store holds.
    auto privacy = withStoredSwitches(userID, "privacy", defaultPrivacy());
    // The map is still empty when the constructor gets here, so the switch starts as true. On a
    // later change of user the value already in the store is carried over until loadFriendSettings
    // replaces it. Whatever withStoredSwitches read for these two keys is overwritten.
    privacy["allowFriendRequestByZunoID"] = privacySettings->contains("allowFriendRequestByZunoID")
                                                ? privacySettings->at("allowFriendRequestByZunoID")
                                                : true;
    privacy["allowFriendRequestByQR"] =
        privacySettings->contains("allowFriendRequestByQR") ? privacySettings->at("allowFriendRequestByQR") : true;
    privacySettings.set(std::move(privacy));
    notificationSettings.set(withStoredSwitches(userID, "notifications", defaultNotifications()));
}

std::set<MeDestination> MeStore::reachableDestinations() const {
    return std::set<MeDestination>(allMeDestinations.begin(), allMeDestinations.end());
}

// --- account loading ---

Task<void> MeStore::loadCurrentAccount(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    std::int64_t userID = session->currentUserID.get();
    // The id comes from the session, failing that from the access token, and failing that from the
    // profile, which may itself hold 0.
    if (userID <= 0) {
        const auto& tokens = session->tokens.get();
        userID = ZunoSession::userID(tokens ? tokens->access : std::string()).value_or(profile->userID);
    }
    if (userID > 0) profile.modify([&](MeProfile& p) { p.userID = userID; });
    // The switches are reread only when the user changes; another load for the same user leaves
    // both maps alone.
    if (userID > 0 && userID != switchesUserID_) adoptSwitchesOf(userID);
    profile.modify([&](MeProfile& p) { p.identityInitialized = session->identityInitializedAt.get() > 0; });
    // Shows this device at once, so rows from an earlier load do not linger while the account
    // request is pending.
    devices.set({currentDevice()});

    const std::optional<AccountInfo> account = co_await fetchAccountInfo(session);
    if (account) {
        apply(*account, userID);
        // Only the account step clears lastError. The loaders after it set it on failure but leave
        // it alone on success, so an account failure stays visible unless a later step fails too.
        lastError = std::nullopt;
    } else {
        lastError = std::string("account_info_load_failed");
    }
    co_await loadDevices(session);
    co_await loadFriends(session);
    co_await loadStorageStats();
    // Has to follow loadFriends, whose rows it counts.
    compareLocalContactCache(*session);
}

// Copies the account into the profile and derives the shown names. A username gives "@name" as
// zunoID; an account with only an email or an id has it cleared. The nickname is the account's own
// if set, otherwise "@name", then the part of the email before the "@", then "我". With no
// username, no email and no positive id, both names stay as they were.
void MeStore::apply(const AccountInfo& account, std::int64_t userID) {
    profile.modify([&](MeProfile& p) {
        if (userID > 0) p.userID = userID;
        p.email = account.email;
        p.avatarURL = account.avatarURL;
        p.bio = account.bio;
        if (!account.username.empty()) {
            p.zunoID = "@" + account.username;
            p.nickname = account.nickname.empty() ? "@" + account.username : account.nickname;
        } else if (!account.email.empty()) {
            p.zunoID.clear();
            // If the email has no "@", find returns npos and substr keeps the whole text.
            p.nickname = account.nickname.empty() ? account.email.substr(0, account.email.find('@')) : account.nickname;
        } else if (userID > 0) {
            p.zunoID.clear();
            p.nickname = account.nickname.empty() ? "我" : account.nickname;
        }
    });
}

// Publishes the server's devices, or this device alone when there is no client, the call fails or
// the list is empty. Of these only the failed call is reported in lastError.
Task<void> MeStore::loadDevices(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto client = session->zuno.get();
    if (!client) {
        devices.set({currentDevice()});
        co_return;
    }
    std::optional<std::vector<DeviceSummary>> listed;
    try {
        listed = co_await client->listDevices();
    } catch (const std::exception&) {
        listed.reset();
    }
    if (!listed) {
        devices.set({currentDevice()});
        lastError = std::string("device_list_load_failed");
        co_return;
    }
    if (listed->empty()) {
        devices.set({currentDevice()});
        co_return;
    }
    std::vector<TrustedDevice> rows;
    for (const auto& d : *listed) rows.push_back(serverDevice(d));
    devices.set(std::move(rows));
}

Task<void> MeStore::loadFriends(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto client = session->zuno.get();
    if (!client) {
        friends.set({});
        co_return;
    }
    // Relative avatar paths are resolved with this root as their base.
    const std::string base = apiRoot(session->authBaseURL());
    std::exception_ptr failure;
    std::vector<FriendSummary> listed;
    try {
        listed = co_await client->listFriends();
    } catch (...) {
        // Kept as an exception_ptr because friendErrorMessage rethrows it to tell the kinds of
        // error apart.
        failure = std::current_exception();
    }
    if (failure) {
        friends.set({});
        lastError = friendErrorMessage(failure, "friend_list_load_failed");
        co_return;
    }
    std::vector<FriendProfile> rows;
    for (const auto& f : listed) rows.push_back(friendProfile(f, base));
    friends.set(std::move(rows));
}

Task<void> MeStore::loadStorageStats() {
    auto self = shared_from_this();
    // Walking the directories blocks: it runs on the background pool, the figures land here.
    // The places are read here: the roots are the main thread's to read.
    auto measure = options_.measureStorage ? options_.measureStorage
                                           : [dirs = me_storage::appDirectories()] { return me_storage::measure(dirs); };
    // A measureStorage given in the options runs on the pool as well, so it must not touch the
    // store.
    const auto figures = co_await runInBackground(std::move(measure));
    storageState = me_storage::summary(figures);
}

// Clears the old warning first, so a missing database or a failed count leaves none showing. With
// 12 friends loaded and 10 contacts stored, the warning names 12 for the server and 10 for the
// local database.
void MeStore::compareLocalContactCache(const ZunoSession& session) {
    dataWarnings.set({});
    auto db = session.localDB();
    if (!db) return;
    std::int64_t local = 0;
    try {
        local = db->contactCount();
    } catch (const std::exception&) {
        return;
    }
    const auto server = static_cast<std::int64_t>(friends->size());
    if (local != server)
        dataWarnings.set({"好友列表服务端 " + std::to_string(server) + " 条，本地数据库 " + std::to_string(local) + " 条"});
}

// --- shared rules ---

std::string MeStore::apiRoot(const std::string& authBaseURL) {
    // Text that does not parse as a URL is returned unchanged.
    auto url = URL::parse(authBaseURL);
    if (!url) return authBaseURL;
    auto segments = url->pathSegments();
    // The size check keeps the unsigned subtraction from wrapping: four components are cut to the
    // first two, while a single one is dropped and the path ends up as "/".
    segments.resize(segments.size() >= 2 ? segments.size() - 2 : 0);
    std::string path = "/";
    // Each kept component is followed by a slash, so "/api/v1/auth/login" becomes "/api/v1/".
    for (const auto& s : segments) path += URL::percentEncodedPath(s) + "/";
    url->path = path;
    url->query.reset();
    url->fragment.reset();
    return url->string();
}

// Turns a media reference into a full URL. Blank text gives an empty string. Text that already has
// a scheme is returned trimmed, and so is text whose base lacks a scheme or host to borrow.
std::string MeStore::absoluteMediaURL(const std::string& text, const std::string& baseURL) {
    const std::string trimmed(unicode::trimmed(text));
    if (trimmed.empty()) return {};
    if (auto parsed = URL::parse(trimmed); parsed && !parsed->scheme.empty()) return trimmed;
    auto base = URL::parse(baseURL);
    if (!base || base->scheme.empty() || !base->host) return trimmed;
    // Only scheme, host and port come from the base; its path is dropped. With a base path of
    // "/api/v1/", "img/a.png" becomes "/img/a.png" on the same host.
    URL out;
    out.scheme = base->scheme;
    out.host = base->host;
    out.port = base->port;
    // The whole text is the path: no query or fragment is split off.
    out.path = URL::percentEncodedPath(trimmed.front() == '/' ? trimmed : "/" + trimmed);
    return out.string();
}

// User 42 without a nickname is shown as "用户 42"; "user_42" is filled in whether or not there is a
// nickname.
FriendProfile MeStore::friendProfile(const FriendSummary& s, const std::string& baseURL) {
    const std::string id = std::to_string(s.userID);
    return FriendProfile(s.userID, s.nickname.empty() ? "用户 " + id : s.nickname, "user_" + id,
                         absoluteMediaURL(s.avatarURL, baseURL), s.remark);
}

TrustedDevice MeStore::currentDevice() {
    auto context = ZunoSession::currentDeviceContext();
    return TrustedDevice{context.deviceID, context.deviceName, "iOS", "当前在线", "本机网络", true};
}

TrustedDevice MeStore::serverDevice(const DeviceSummary& d) {
    // The last login stands in when there is no last-seen time; with neither, relativeDeviceTime
    // gives "未记录".
    const auto lastActiveAt = d.lastSeenAt ? d.lastSeenAt : d.lastLoginAt;
    // The id is kept as decimal text, which removeTrustedDevice parses back into a number for the
    // revoke call.
    return TrustedDevice{std::to_string(d.deviceID),
                         d.deviceName.empty() ? "未命名设备" : d.deviceName,
                         platformName(d.platform),
                         relativeDeviceTime(lastActiveAt),
                         d.appVersion.empty() ? "服务端记录" : "App " + d.appVersion,
                         d.isCurrent,
                         lastActiveAt};
}

std::string MeStore::platformName(std::int32_t code) {
    switch (code) {
    case 1: return "iOS";
    case 2: return "Android";
    case 3: return "macOS";
    case 4: return "Windows";
    default: return "未知平台";
    }
}

std::string MeStore::relativeDeviceTime(const std::optional<Date>& time, Date now) {
    return time ? relativeTimeText(*time, now) : "未记录";
}

FriendRelationshipRequest MeStore::friendRequest(const FriendRequestSummary& s) {
    return FriendRelationshipRequest{s.requestID,
                                     s.requesterID,
                                     s.nickname.empty() ? "用户 " + std::to_string(s.requesterID) : s.nickname,
                                     s.avatarURL,
                                     s.hello,
                                     s.source,
                                     s.createdAt,
                                     s.status};
}

// Rethrows the error to sort it by type, so it must not be null. Handlers are tried in order,
// which gives a ZunoError its own case-by-case text before the general description applies. Within
// it, a reason or kind that came with the error wins over the fixed codes.
std::string MeStore::friendErrorMessage(std::exception_ptr error, const std::string& fallback) {
    try {
        std::rethrow_exception(error);
    } catch (const ZunoError& e) {
        if (auto* n = e.as<ZunoError::Network>()) return n->reason.empty() ? "network_unavailable_retry_available" : n->reason;
        if (e.is<ZunoError::Auth>()) return "friend_requires_login";
        if (auto* s = e.as<ZunoError::Server>()) return s->kind.empty() ? fallback : s->kind;
        if (auto* p = e.as<ZunoError::Payload>()) return p->reason.empty() ? fallback : p->reason;
        // The remaining kinds of ZunoError are all reported as a timeout that can be retried.
        return "network_timeout_retry_available";
    } catch (const std::exception& e) {
        return localizedDescription(e);
    } catch (...) {
        return fallback;
    }
}

// Unlike friendErrorMessage, this does not pass on the reason of a network or payload error; both
// get a fixed code or the fallback.
std::string MeStore::profileErrorMessage(const ZunoError& e, const std::string& fallback) {
    if (e.is<ZunoError::Network>()) return "network_unavailable_retry_available";
    if (e.is<ZunoError::Auth>()) return "profile_update_requires_login";
    if (auto* s = e.as<ZunoError::Server>()) {
        // The codes are checked before the kind, so 400 and 401 keep their fixed texts even when
        // the server names a kind.
        if (s->code == 400) return "profile_validation_failed";
        if (s->code == 401) return "profile_update_requires_login";
        return s->kind.empty() ? fallback : s->kind;
    }
    if (e.is<ZunoError::Payload>()) return fallback;
    return "network_timeout_retry_available";
}

void MeStore::persistSwitch(const std::string& group, const std::string& key, bool value) {
    // Before the user is known a switch lives in this store only.
    if (switchesUserID_ > 0) UserDefaults::standard().set(switchKey(switchesUserID_, group, key), value);
}

} // namespace zuno
