/*
 * Sets up and tears down the signed-in session, and works out facts about a user or device: the
 * user id inside a token, the media cache folder, the device description. The constructor only
 * stores its collaborators and creates a signed-out account client. Signing out empties the
 * published state at once, while the old runtime, client and sync engine are stopped by work
 * queued on the main executor, so the caller never waits for them.
 */
#include "app/App/ZunoSession.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/App/ReadModelFollower.hpp"
#include "app/Conversation/Bubbles/DecryptedMediaCache.hpp"
#include "core/Media/MediaDownloadQueue.hpp"
#include "core/Media/MediaUploadQueue.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Network/URLSessionEnvelopeTransport.hpp"
#include "core/Network/WSSTransport.hpp"
#include "core/Runtime/ZunoRuntime.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Sync/SyncEngine.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/foundation/Decimal.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/SaturatingCast.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace zuno {

namespace {

std::shared_ptr<EnvelopeTransport> defaultTransport(const std::string& authBaseURL) {
    return std::make_shared<URLSessionEnvelopeTransport>(authBaseURL);
}

ZunoSession::FrameTransportFactory defaultFactory() {
    return [](const std::string& url, const std::string& token) -> std::shared_ptr<FrameTransport> {
        return std::make_shared<WSSTransport>(url, token);
    };
}

} // namespace

// Members are initialised in the order the class declares them, and this list depends on it: the
// default transport reads authBaseURL_, because the parameter has already been moved from, and
// auth_ needs unauthenticatedTransport_.
ZunoSession::ZunoSession(std::string authBaseURL, std::string wssURL, std::shared_ptr<EnvelopeTransport> transport,
                         FrameTransportFactory frameTransportFactory, ZunoSessionOptions options,
                         SessionPersistence persistence)
    : authBaseURL_(std::move(authBaseURL)),
      wssURL_(std::move(wssURL)),
      unauthenticatedTransport_(transport ? std::move(transport) : defaultTransport(authBaseURL_)),
      frameTransportFactory_(frameTransportFactory ? std::move(frameTransportFactory) : defaultFactory()),
      options_(std::move(options)),
      persistence_(std::move(persistence)),
      auth_(std::make_shared<AuthClient>(unauthenticatedTransport_)),
      syncEngine_(std::make_shared<SyncEngine>()) {
    // Each user has a database of their own, so it is opened by the wiring, once the user is known.
}

ZunoSession::~ZunoSession() {
    // Its client, if it was not closed, must not keep opening connections for nobody.
    if (auto client = zuno.get()) client->stopReconnecting();
}

// Drops the published pointers only, stopping nothing, so a caller copies the runtime and client
// out first. The user id, the identity facts and the open database are left to the caller.
void ZunoSession::clearPublishedGraph() {
    tokens = std::nullopt;
    zuno = nullptr;
    runtime = nullptr;
    mediaUploader = nullptr;
    mediaDownloader = nullptr;
    pendingPeerKeyUses_.clear();
}

void ZunoSession::stopInBackground(std::shared_ptr<ZunoRuntime> oldRuntime, std::shared_ptr<ZunoClient> oldClient) {
    // The pointer is a parameter of the coroutine, not a capture: the coroutine's frame keeps a
    // parameter alive, while the lambda object is gone once this statement ends.
    if (oldRuntime)
        spawnDetached(mainExecutor(), [](std::shared_ptr<ZunoRuntime> r) -> Task<void> { co_await r->stop(); }(oldRuntime),
                      "[session]");
    if (oldClient)
        spawnDetached(mainExecutor(), [](std::shared_ptr<ZunoClient> c) -> Task<void> { co_await c->close(); }(oldClient),
                      "[session]");
}

void ZunoSession::logout() {
    if (readModelFollower_) readModelFollower_->stop();
    readModelFollower_.reset();
    firstConversations_.clear();
    // The number only grows, so a value remembered before the sign-out no longer matches
    // afterwards.
    ++sessionGeneration_;
    // Both are copied before clearPublishedGraph() empties the members; without the copies there
    // would be nothing left to stop below.
    auto oldRuntime = runtime.get();
    auto oldClient = zuno.get();
    persistence_.clearTokens();
    clearPublishedGraph();
    // A fresh client without the bearer takes over. Whoever copied the old pointer, as
    // logoutRemote() does, goes on using the old client.
    auth_ = std::make_shared<AuthClient>(unauthenticatedTransport_);
    authTransport_.reset();
    // Decrypted photos, clips and downloads are plaintext of end-to-end messages: none outlives
    // the session. They all live in the account's own cache folder.
    if (currentUserID.get() >= 1) DecryptedMediaCache::removeUser(currentUserID.get());
    currentUserID = 0;
    identityInitializedAt = 0;
    serverSeedCheck = Bytes{};
    UserDefaults::standard().remove(identityInitKey);
    // The next account must find nothing of this one open.
    localDB_.reset();
    localDBUserID_ = 0;
    localDatabaseFailure = std::nullopt;

    stopInBackground(std::move(oldRuntime), std::move(oldClient));
    // The posted work holds its own reference, so the engine outlives the session if need be. The
    // member keeps the same engine for the next sign-in.
    auto engine = syncEngine_;
    asio::post(mainExecutor(), [engine] { engine->stop(); });
}

// Narrower than logout(): the tokens and the published graph go, but the user id, identity facts,
// account client, open database, decrypted media and read-model follower stay.
void ZunoSession::resetLocalSessionForDebug() {
    ++sessionGeneration_;
    persistence_.clearTokens();
    auto oldRuntime = runtime.get();
    auto oldClient = zuno.get();
    clearPublishedGraph();
    stopInBackground(std::move(oldRuntime), std::move(oldClient));
}

// Takes the second non-empty piece between dots as the payload, so "a.b.c" and "a..b" both use
// "b". A missing piece, bad base64, text that is not a JSON object, or an absent or unsuitable
// claim gives nullopt.
std::optional<std::int64_t> ZunoSession::userID(std::string_view token) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // A token ending in a dot makes start equal to the size; substr still accepts that and gives
    // an empty piece, which is dropped.
    while (start <= token.size()) {
        auto dot = token.find('.', start);
        auto piece = token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (pieces.size() < 2) return std::nullopt;
    auto bytes = crypto::base64URLDecode(pieces[1]);
    if (!bytes) return std::nullopt;
    // With exceptions switched off, malformed text comes back as a discarded value, which the next
    // line turns away.
    auto payload = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (payload.is_discarded() || !payload.is_object()) return std::nullopt;
    auto it = payload.find("uid");
    if (it == payload.end()) return std::nullopt;
    // This test is true for unsigned numbers too, so those above INT64_MAX must be caught before
    // the signed read.
    if (it->is_number_integer()) {
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return INT64_MAX; // out of range: saturated
        return it->get<std::int64_t>();
    }
    // A fraction is cut towards zero: 42.9 gives 42 and -3.7 gives -3.
    if (it->is_number_float()) {
        double d = std::trunc(it->get<double>());
        if (!std::isfinite(d)) return std::nullopt;
        return saturatingInt64(d);
    }
    if (it->is_string()) return parseSignedDecimal(it->get<std::string>());
    return std::nullopt;
}

std::filesystem::path ZunoSession::mediaCacheDirectory(std::int64_t userID) {
    if (userID < 1) return paths::makeTempDirectory() / "ZunoraMediaCache";
    return DecryptedMediaCache::userDirectory(userID) / "ZunoraMediaCache";
}

DeviceContext ZunoSession::currentDeviceContext(const AppBundle& bundle) {
    auto& defaults = UserDefaults::standard();
    // A stored empty string counts as missing. The id made here is written back at once, so later
    // calls report the same device; logout() leaves it in place.
    std::string deviceID = defaults.string(deviceIDKey).value_or("");
    if (deviceID.empty()) {
        deviceID = SendDraft::newClientMsgID();
        defaults.set(deviceIDKey, deviceID);
    }
    // Falls back from the short version to the bundle version, then to "0".
    std::string version = bundle.string("CFBundleShortVersionString")
                              .value_or(bundle.string("CFBundleVersion").value_or("0"));
    return DeviceContext{deviceID, processInfo::hostName(), Platform::iOS, version};
}

} // namespace zuno
