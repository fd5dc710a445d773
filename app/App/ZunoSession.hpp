#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/App/AppBundle.hpp"
#include "app/App/SessionPersistence.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "app/Security/PeerKeyUse.hpp"
#include "core/Auth/AuthClient.hpp"
#include "core/Auth/DeviceContext.hpp"
#include "core/Auth/LoginResult.hpp"
#include "core/Auth/Tokens.hpp"
#include "core/Network/EnvelopeTransport.hpp"
#include "core/Network/FrameTransport.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Published.hpp"

namespace zuno {

class ConversationStore;
class LocalDatabase;
class MediaDownloadQueue;
class MediaUploadQueue;
class ReadModelFollower;
class SyncEngine;
class URLSessionEnvelopeTransport;
class ZunoRuntime;

struct ZunoSessionOptions {
    // Waits before each new try of a restore that failed for any reason but a refused login.
    std::vector<std::chrono::steady_clock::duration> restoreRetryDelays = {
        std::chrono::seconds(5), std::chrono::seconds(15), std::chrono::seconds(30), std::chrono::seconds(60),
        std::chrono::seconds(120)};
    ZunoClientTiming clientTiming;
    // Restore refreshes tokens that expire within this time.
    double refreshMarginSeconds = 300;
};

// The signed-in session shared with every screen: the tokens, the wired core graph (client,
// runtime, media queues) and the user's identity facts, and the operations that sign in, wire,
// restore and sign out. Main executor only; operations suspend while they await the server.
class ZunoSession : public ObservableObject, public std::enable_shared_from_this<ZunoSession> {
public:
    using FrameTransportFactory =
        std::function<std::shared_ptr<FrameTransport>(const std::string& url, const std::string& accessToken)>;

    static constexpr const char* identityInitKey = "zunora.identityInitializedAt";
    static constexpr const char* deviceIDKey = "zunora.device.id";

    // Absent transport and factory select the HTTP envelope transport to `authBaseURL` and the
    // WebSocket transport. Loads nothing and contacts no server.
    ZunoSession(std::string authBaseURL, std::string wssURL, std::shared_ptr<EnvelopeTransport> transport = nullptr,
                FrameTransportFactory frameTransportFactory = {}, ZunoSessionOptions options = {},
                SessionPersistence persistence = {});
    ~ZunoSession() override;

    Published<std::optional<Tokens>> tokens{this};
    Published<std::shared_ptr<ZunoClient>> zuno{this};
    Published<std::shared_ptr<ZunoRuntime>> runtime{this};
    Published<std::shared_ptr<MediaUploadQueue>> mediaUploader{this};
    Published<std::shared_ptr<MediaDownloadQueue>> mediaDownloader{this};
    Published<std::int64_t> currentUserID{this, 0};
    Published<std::int64_t> identityInitializedAt{this, 0};
    Published<Bytes> serverSeedCheck{this};
    // Set while the user's database cannot be opened: the text the screens show for it.
    Published<std::optional<std::string>> localDatabaseFailure{this};
    static constexpr const char* localDatabaseFailureText = "本地数据无法打开，请检查存储空间和权限";

    // The current account client: unauthenticated when signed out, with the bearer once wired.
    const std::shared_ptr<AuthClient>& auth() const { return auth_; }
    const std::string& authBaseURL() const { return authBaseURL_; }
    const std::string& wssURL() const { return wssURL_; }
    const std::shared_ptr<EnvelopeTransport>& unauthenticatedTransport() const { return unauthenticatedTransport_; }
    const SessionPersistence& persistence() const { return persistence_; }
    // The open read model of the current user; absent until a wiring opened it.
    const std::shared_ptr<LocalDatabase>& localDB() const { return localDB_; }
    const std::shared_ptr<SyncEngine>& syncEngine() const { return syncEngine_; }
    std::uint64_t sessionGeneration() const { return sessionGeneration_; }

    // Restores the saved session at launch; true when it ends wired with tokens, or kept signed
    // in while the server cannot be reached (the wiring is then retried in the background). The
    // user's database opens as soon as the saved tokens name the user, before any server call,
    // so the cached chats and unsent rows show offline; when it cannot be opened the session is
    // kept, the failure is published once and nothing is retried.
    Task<bool> restore();
    // Builds, opens, starts and publishes the signed-in graph for these tokens.
    Task<void> wire(Tokens tokens);
    void logout();
    void resetLocalSessionForDebug();

    // Account operations.
    Task<void> requestEmailOTP(std::string email);
    Task<void> login(std::string verifiedEmailOTP, std::string code, DeviceContext device);
    Task<void> registerWithEmail(std::string email, std::string password);
    Task<void> registerWithUsername(std::string username, std::string password);
    // A conflict answer changes nothing here and goes back to the caller, who offers the merge.
    Task<LoginResult> loginWithPassword(std::string email, std::string password);
    Task<LoginResult> loginWithApple(std::string idToken);
    Task<LoginResult> loginWithGoogle(std::string idToken);
    Task<void> mergeAccount(std::string mergeToken);
    Task<void> setUsername(std::string username);
    Task<void> setPassword(std::string password);
    Task<void> changePassword(std::string oldPassword, std::string newPassword);
    Task<void> resetPassword(std::string email, std::string otpCode, std::string newPassword);
    Task<void> requestVerifyEmailOTP(std::string email);
    Task<void> verifyEmail(std::string otpCode);
    Task<void> logoutRemote();
    // The account's identity as the server keeps it: identity time and seed check, in the
    // session, the user defaults and (the seed check) the identity keychain.
    void recordIdentity(std::int64_t initializedAt, const Bytes& seedCheck);

    // The conversation store's feed: bound to the local read model (each change hands the store
    // what it touched) and filled from the cache, or from the server's conversation and friend lists.
    // After a restart the first rows of the list, read before anything else, go in at once.
    void populateCachedConversations(std::shared_ptr<ConversationStore> store);
    // How many rows of the list a restart reads first: a screen of them and more.
    static constexpr std::int64_t firstConversationCount = 60;
    Task<void> populateConversations(std::shared_ptr<ConversationStore> store);
    // Returns once a reload of the cached read model under way has reached the bound store.
    Task<void> localReadModelSettled();

    static DeviceContext currentDeviceContext(const AppBundle& bundle = AppBundle::main());
    // The "uid" claim of an access token's payload.
    static std::optional<std::int64_t> userID(std::string_view fromAccessToken);
    // Where a user's decrypted media are cached; a fresh private directory when the user is unknown.
    static std::filesystem::path mediaCacheDirectory(std::int64_t userID);

#ifdef ZUNO_TEST_HOOKS
    // Development seeding: host exactly "localhost" or "127.0.0.1".
    static bool isDevelopmentEndpoint(std::string_view url);
    static Task<std::map<std::string, Tokens>> fetchSeedTokens(std::string authBaseURL, std::vector<std::string> users);
    static std::map<std::string, Tokens> decodeSeedUsersResp(ByteView data);
    Task<void> loginForUITest(std::string role);
#endif

private:
    enum class LoginForm { a, b };
    Task<void> completeLogin(LoginResult result, LoginForm form);
    Task<void> completeSocialLogin(const LoginResult& result);
    // A sign-in with a provider's id token, the session set up from its answer.
    Task<LoginResult> socialLogin(Task<LoginResult> (AuthClient::*login)(std::string, const DeviceContext&),
                                  std::string idToken);
    void applyLoginIdentity(std::int64_t userID, std::int64_t identityInitializedAt, const Bytes& seedCheck);
    Task<void> refreshIfNeededAndWire(Tokens loaded);
    void startRestoreRetries();
    // Reads the first rows of the list from the user's database, off the main thread.
    Task<void> readFirstConversations();
    Task<void> retryRestore();
    void openDatabaseFor(std::int64_t userID);
    void clearPublishedGraph();
    // The signed-out graph's runtime stops and its client closes without holding up the caller.
    static void stopInBackground(std::shared_ptr<ZunoRuntime> oldRuntime, std::shared_ptr<ZunoClient> oldClient);
    void adoptRefreshedTokens(std::uint64_t generation, const Tokens& fresh);
    void bindLocalReadModel(std::shared_ptr<ConversationStore> store);
    // A peer key the key manager used: told to the bound conversation store, or kept for the
    // store that binds next.
    void notePeerKeyUse(const PeerKeyUse& use);
    // The client brought its lost connection back by itself: the bound store hears of it.
    void connectionRestored();
    // Member counts of multi-person rows from the server's list; asks made while one runs are
    // answered by one more run after it.
    Task<void> refreshMemberCounts(std::weak_ptr<ConversationStore> store);

    const std::string authBaseURL_;
    const std::string wssURL_;
    const std::shared_ptr<EnvelopeTransport> unauthenticatedTransport_;
    const FrameTransportFactory frameTransportFactory_;
    const ZunoSessionOptions options_;
    const SessionPersistence persistence_;
    std::shared_ptr<AuthClient> auth_;
    // The bearer transport of the wired account client, re-armed with refreshed tokens.
    std::shared_ptr<URLSessionEnvelopeTransport> authTransport_;
    std::shared_ptr<LocalDatabase> localDB_;
    std::int64_t localDBUserID_ = 0;
    std::shared_ptr<SyncEngine> syncEngine_;
    // The conversation store's read-model binding (set by the conversation feed).
    std::shared_ptr<ReadModelFollower> readModelFollower_;
    // The first rows of the list as a restart read them, until the list takes them.
    std::vector<ConversationSummary> firstConversations_;
    std::vector<PeerKeyUse> pendingPeerKeyUses_;
    bool memberCountsRefreshing_ = false;
    bool memberCountsAgain_ = false;
    std::uint64_t sessionGeneration_ = 0;
};

} // namespace zuno
