/*
 * Builds the connected state of a session from one pair of tokens and swaps it in. wire() takes
 * down the old runtime and client, opens the user's database, builds the new objects around one
 * client, opens the connection and publishes everything at the end. It suspends several times, and
 * another wiring may begin meanwhile, so it raises sessionGeneration_ at the start and keeps its
 * own number. A run or a client callback whose number no longer matches leaves the session's
 * fields alone. adoptRefreshedTokens applies the same test to pairs the client renews later.
 */
#include "app/App/ZunoSession.hpp"

#include "app/App/ReadModelFollower.hpp"
#include "app/App/SessionErrors.hpp"
#include "app/Media/SessionMediaEncryptedBodyDecryptor.hpp"
#include "app/Media/SessionMediaKeyWrappingProvider.hpp"
#include "app/Security/E2EKeyManager.hpp"
#include "core/Binlog/SQLiteObjectStore.hpp"
#include "core/Media/MediaCryptoService.hpp"
#include "core/Media/MediaDownloadQueue.hpp"
#include "core/Media/MediaUploadQueue.hpp"
#include "core/Media/URLSessionMediaPresignedUploader.hpp"
#include "core/Media/URLSessionMediaRemoteDownloader.hpp"
#include "core/Messaging/MessageReconciler.hpp"
#include "core/Network/URLSessionEnvelopeTransport.hpp"
#include "core/Runtime/ZunoRuntime.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Storage/MessageLedger.hpp"
#include "core/Sync/ObjectUpdatePipeline.hpp"
#include "core/Sync/SQLiteSyncStateStore.hpp"
#include "core/Sync/ZunoRuntimeObjectUpdateRegistry.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno {

// Leaves localDB_ open for userID or throws LocalDatabaseUnavailable with no database set. A
// second call for the same user returns at once, so wire() goes on with the handle that restore()
// opened.
void ZunoSession::openDatabaseFor(std::int64_t userID) {
    if (localDB_ && localDBUserID_ == userID) return;
    // Never keep one account's read model open for another.
    localDB_.reset();
    // Both fields are reset before the attempt, so after a failed open no user matches and the
    // next call tries again.
    localDBUserID_ = 0;
    try {
        if (userID > 0) {
            localDB_ = std::make_shared<LocalDatabase>(LocalDatabase::pathForUser(userID));
        } else {
            // Whose data this is cannot be told: keep it in memory only, so nothing stays behind.
            localDB_ = std::make_shared<LocalDatabase>(std::nullopt);
        }
    } catch (const std::exception& e) {
        // Stays set until a later open succeeds, which clears it below.
        localDatabaseFailure = localDatabaseFailureText;
        throw LocalDatabaseUnavailable(e.what());
    }
    localDatabaseFailure = std::nullopt;
    localDBUserID_ = userID;
}

// Takes over a pair that a client renewed by itself. If the client of wiring 3 reports after
// wiring 4 has begun, the pair is dropped; otherwise it could overwrite the tokens of another
// account.
void ZunoSession::adoptRefreshedTokens(std::uint64_t generation, const Tokens& fresh) {
    if (generation != sessionGeneration_) return;
    persistence_.save(fresh);
    // This is the transport beneath auth_, so its later requests carry the new access token.
    if (authTransport_) authTransport_->setBearer(fresh.access);
    tokens = fresh;
    if (auto uid = userID(fresh.access); uid && *uid != currentUserID.get()) currentUserID = *uid;
}

// Returns only when the new client is open and published; every other outcome is an exception. The
// tokens are not saved here: callers that want them kept do so themselves.
Task<void> ZunoSession::wire(Tokens newTokens) {
    // Raised before the first co_await, so older work is outdated from this moment. If wiring 4 is
    // waiting in onOpen() when wiring 5 starts, it later finds 5 instead of 4, closes what it
    // built and throws.
    const std::uint64_t generation = ++sessionGeneration_;
    // The locals keep the old objects alive until they are stopped, while the fields are cleared
    // first so that nobody picks up a client that is closing.
    auto oldRuntime = runtime.get();
    auto oldClient = zuno.get();
    // Kept so that a failed opening can put the previous user id back.
    const std::int64_t userBefore = currentUserID.get();

    runtime = nullptr;
    zuno = nullptr;
    mediaUploader = nullptr;
    mediaDownloader = nullptr;
    // The runtime is built on the client, so it stops before the client closes.
    if (oldRuntime) co_await oldRuntime->stop();
    if (oldClient) co_await oldClient->close();

    // The user id follows the tokens whenever they name one.
    if (auto uid = userID(newTokens.access); uid && *uid != currentUserID.get()) currentUserID = *uid;
    const std::int64_t uid = currentUserID.get();

    auto authTransport = std::make_shared<URLSessionEnvelopeTransport>(
        authBaseURL_, HeaderList{{"Authorization", "Bearer " + newTokens.access}});
    auto authClient = std::make_shared<AuthClient>(authTransport);
    auto frameTransport = frameTransportFactory_(wssURL_, newTokens.access);
    openDatabaseFor(uid);
    if (!localDB_) throw ZunoError::payload("local database unavailable");
    auto database = localDB_;
    // The session owns the client and the client holds these callbacks; a shared pointer in them
    // would form a cycle and neither would be freed.
    std::weak_ptr<ZunoSession> weakSelf = weak_from_this();

    // Peer keys are kept in the user's database; a changed one reaches the chat before any text
    // is sealed with it.
    std::shared_ptr<E2EKeyManager> keyManager;
    // Without a known user there is no key manager: the pointer stays null and the client is built
    // with that.
    if (uid > 0)
        keyManager = std::make_shared<E2EKeyManager>(authClient, uid, mainExecutor(), database, [weakSelf](const PeerKeyUse& use) {
            if (auto self = weakSelf.lock()) self->notePeerKeyUse(use);
        });

    // The object store and the pipeline share this one registry.
    auto registry = ZunoRuntimeObjectUpdateRegistry::make();
    auto objectStore = std::make_shared<SQLiteObjectStore>(database, registry, ZunoRuntimeObjectUpdateRegistry::schemaHash());
    auto syncState = std::make_shared<SQLiteSyncStateStore>(database);
    auto pipeline = std::make_shared<ObjectUpdatePipeline>(registry, objectStore, syncState);
    auto reconciler = std::make_shared<MessageReconciler>();
    auto client = std::make_shared<ZunoClient>(frameTransport, reconciler, authClient, newTokens, keyManager, pipeline,
                                               ZunoClient::defaultRandomSource(), options_.clientTiming);
    client->setTokensRefreshedHandler([weakSelf, generation](const Tokens& fresh) {
        if (auto self = weakSelf.lock()) self->adoptRefreshedTokens(generation, fresh);
    });
    // The user's own stream of every update domain is caught up after a reconnect.
    if (uid > 0) {
        // One entry for each update domain, all with the user's own id: three domains and user 42
        // give three streams, each with 42. This and the handlers are set before onOpen(), so they
        // are in place for whatever arrives with the connection.
        std::vector<FollowedStream> streams;
        for (const auto& domain : ZunoRuntimeObjectUpdateRegistry::schema().updateDomains)
            streams.push_back({domain.domainID, uid});
        client->followStreams(std::move(streams));
    }
    // A connection the client brought back by itself clears what its loss left on the screens.
    client->setReconnectedHandler([weakSelf, generation] {
        // The client may outlive the session or its own wiring for a while, so both are checked
        // before a screen is touched.
        auto self = weakSelf.lock();
        if (self && self->sessionGeneration_ == generation) self->connectionRestored();
    });
    client->setMessageLedger(std::make_shared<MessageLedger>(database, uid));
    // A pushed message is shown as soon as it is opened and judged; keeping it follows.
    client->setArrivedMessagesHandler([weakSelf, generation](std::vector<ArrivedMessage> arrived) {
        auto self = weakSelf.lock();
        if (self && self->sessionGeneration_ == generation && self->readModelFollower_)
            self->readModelFollower_->showArrived(std::move(arrived));
    });
    auto newRuntime = std::make_shared<ZunoRuntime>(client, database);
    // The media objects below hold this client, so each wiring makes new ones rather than reusing
    // the old.
    auto wrapping = std::make_shared<SessionMediaKeyWrappingProvider>(client, uid);
    auto crypto = std::make_shared<MediaCryptoService>(wrapping);
    auto uploader = std::make_shared<MediaUploadQueue>(client, crypto, std::make_shared<URLSessionMediaPresignedUploader>(),
                                                       4, 3, MediaUploadStateListener{});
    auto decryptor = std::make_shared<SessionMediaEncryptedBodyDecryptor>(client, uid);
    auto downloader = std::make_shared<MediaDownloadQueue>(std::make_shared<URLSessionMediaRemoteDownloader>(), decryptor,
                                                           mediaCacheDirectory(uid));

    if constexpr (uiTestLogging) logLine("[UITEST] WSSTransport opening: " + escapeForLog(wssURL_));
    std::exception_ptr openError;
    try {
        co_await client->onOpen();
    } catch (...) {
        // Kept for later because the cleanup needs co_await, which a catch block does not allow.
        openError = std::current_exception();
    }
    if (openError) {
        co_await newRuntime->stop();
        co_await client->close();
        // Checked after the two waits above: if a newer wiring began meanwhile, these fields are
        // its own and must not be cleared.
        if (sessionGeneration_ == generation) {
            zuno = nullptr;
            runtime = nullptr;
            mediaUploader = nullptr;
            mediaDownloader = nullptr;
            // The next try calls auth_ to refresh, so it must work without a live session; it goes
            // back to the transport that is not tied to these tokens.
            auth_ = std::make_shared<AuthClient>(unauthenticatedTransport_);
            authTransport_.reset();
            // A failed sign-in must not leave the session under the name of a user it never
            // connected.
            currentUserID = userBefore;
            // Only a refused login ends the saved session; a connection that could not be made
            // leaves it for the next try.
            if (isAuthRefusal(openError)) {
                tokens = std::nullopt;
                persistence_.clearTokens();
            }
        }
        std::rethrow_exception(openError);
    }
    co_await newRuntime->start();

    // The last check, after the last wait on the successful path. Nothing below suspends, so no
    // other wiring can slip in between the assignments.
    if (sessionGeneration_ != generation) {
        co_await newRuntime->stop();
        co_await client->close();
        throw ZunoError::payload("session.wireCancelled");
    }
    // These and tokens are set before zuno, so code that follows zuno finds them in place when the
    // new client appears.
    auth_ = authClient;
    authTransport_ = authTransport;
    tokens = newTokens;
    zuno = client;
    runtime = newRuntime;
    mediaUploader = uploader;
    mediaDownloader = downloader;
}

} // namespace zuno
