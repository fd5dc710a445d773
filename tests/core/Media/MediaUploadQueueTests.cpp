// The upload queue against the fake server's media routes and object storage, over real
// loopback sockets, with the real crypto service.
#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Media/ConfiguredMediaKeyWrappingProvider.hpp"
#include "core/Media/MediaCryptoService.hpp"
#include "core/Media/MediaCryptoServiceError.hpp"
#include "core/Media/MediaUploadQueue.hpp"
#include "core/Media/URLSessionMediaPresignedUploader.hpp"
#include "core/Network/Api/MediaCodec.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/net/NetError.hpp"
#include "tests/core/Api/ApiTestSupport.hpp"
#include "tests/core/Media/MediaTestSupport.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"

namespace zuno {
// Lives in the same namespace as MediaUploadState, outside the unnamed one, so that GoogleTest
// finds it by argument-dependent lookup and prints states by their description.
inline void PrintTo(const MediaUploadState& s, std::ostream* os) { *os << s.description(); }

namespace {

using namespace std::chrono_literals;
using S = MediaUploadState;
using apitest::closeClient;
using apitest::connectClient;
using test::runTask;

// Gives the form in which the presign request carries its content hash, so the two can be compared
// as text.
std::string sha256Hex(ByteView data) {
    const auto d = crypto::sha256(data);
    return toHex(ByteView(d.data(), d.size()));
}

// The private half is thrown away at once. Nothing here can open the envelopes, so the tests
// compare them only as whole values.
MediaWrappingPublicKey freshKey(const std::string& id) { return {id, crypto::x25519GenerateKeyPair().publicKey}; }

// The real crypto service, remembering what it prepared and the body it wrote (the queue removes
// the file when the upload ends); can hand back an earlier preparation, body file included, as
// when the same encrypted body is offered again.
class RecordingCrypto : public MediaCryptoServicing {
public:
    explicit RecordingCrypto(std::shared_ptr<MediaCryptoServicing> inner) : inner_(std::move(inner)) {}

    Task<std::string> sha256(std::filesystem::path url) override { return inner_->sha256(std::move(url)); }
    Task<PreparedMediaUpload> prepareForUpload(std::filesystem::path url, std::int32_t fileType, std::int32_t scope) override {
        // The queue deleted this file after the earlier upload, so it has to be written again at
        // the same path. The content is the newest recorded body, which means replay must be set
        // to the newest preparation, or header and body would not belong together.
        if (replay) {
            test::writeFile(replay->encryptedBodyURL, bodies.back());
            co_return *replay;
        }
        PreparedMediaUpload p = co_await inner_->prepareForUpload(url, fileType, scope);
        prepared.push_back(p);
        // Read back right away, because the file is gone by the time the test could look at it.
        bodies.push_back(test::readFile(p.encryptedBodyURL));
        co_return p;
    }

    // Entries at the same index in this list and the next belong together. A replay adds to
    // neither.
    std::vector<PreparedMediaUpload> prepared;
    std::vector<Bytes> bodies;
    std::optional<PreparedMediaUpload> replay;

private:
    std::shared_ptr<MediaCryptoServicing> inner_;
};

// The wire carries no failure reason; this stands in for a server whose status reply has one.
class ReasonOnFailedStatus : public MediaUploadClient {
public:
    ReasonOnFailedStatus(std::shared_ptr<MediaUploadClient> inner, std::string reason)
        : inner_(std::move(inner)), reason_(std::move(reason)) {}
    Task<MediaPresignResult> presignMedia(MediaPresignRequest request) override { return inner_->presignMedia(std::move(request)); }
    Task<MediaStatusResult> confirmMedia(std::int64_t id, std::int64_t size, std::string type, std::string sha) override {
        return inner_->confirmMedia(id, size, std::move(type), std::move(sha));
    }
    Task<MediaStatusResult> mediaStatus(std::int64_t id) override {
        MediaStatusResult r = co_await inner_->mediaStatus(id);
        // A reply with status 4 passes unchanged. Any other gets the reason, including the status
        // 3 on which the failing cases below rely.
        if (r.status != 4) r.failedReason = reason_;
        co_return r;
    }

private:
    std::shared_ptr<MediaUploadClient> inner_;
    std::string reason_;
};

// What one upload came to: upload() fills the result when the call returns and the error when it
// throws, never both.
struct UploadOutcome {
    std::optional<MediaUploadResult> result;
    std::exception_ptr error;

    // An exception_ptr reveals its type only when rethrown. Nullopt stands both for no error and
    // for one of another type, so a comparison with an expected ZunoError fails in either case.
    std::optional<ZunoError> zunoError() const {
        if (!error) return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const ZunoError& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

// The states of an upload that got as far as confirm, in order. The uploader itself reports
// progress only once, 1.0 at the end, so the 0.0 before it marks the start of the PUT.
std::vector<S> throughConfirming() {
    return {S::picked(), S::hashing(), S::checkingInstantUpload(), S::presigning(), S::uploading(0.0), S::uploading(1.0),
            S::confirming()};
}

std::vector<S> concat(std::vector<S> a, const std::vector<S>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Wires a logged-in client, the fake server and a recording crypto service to one queue. Both
// listeners write down what they hear, and TearDown checks rules that hold after any of these
// tests: no encrypted copy left on disk and no presign credential in the log.
class MediaUploadQueueTest : public ::testing::Test {
protected:
    // The order matters: the routes and the user must exist before the client connects, and
    // makeQueue hands on the crypto member, so that has to be set before the queue is made.
    void SetUp() override {
        fake::installFakeApiRoutes(server, world);
        alice = world.addUser("alice", "Alice");
        client = connectClient(server, world.tokenFor(alice));
        auto keys = std::make_shared<ConfiguredMediaKeyWrappingProvider>(freshKey("owner-1"), freshKey("moment-1"),
                                                                         freshKey("processor-1"));
        crypto = std::make_shared<RecordingCrypto>(std::make_shared<MediaCryptoService>(keys, dir / "bodies"));
        std::filesystem::create_directories(dir / "bodies");
        // Larger than one piece of the streamed PUT, so the body crosses several writes.
        test::writeFile(source, test::patternBytes(600 * 1024 + 17));
        queue = makeQueue(client);
    }

    // The client is closed before the checks, and the directory is removed last because the first
    // check still looks into it.
    void TearDown() override {
        closeClient(client);
        // Every upload, whatever its outcome, removed the encrypted copy it made.
        EXPECT_TRUE(std::filesystem::is_empty(dir / "bodies"));
        // Presigned addresses carry their credential in the query: it never reaches the log.
        for (const auto& line : logs.lines()) {
            EXPECT_EQ(line.find("signature="), std::string::npos) << line;
            EXPECT_EQ(line.find("fake-presign-secret"), std::string::npos) << line;
        }
        std::filesystem::remove_all(dir);
    }

    // Queues made here share the crypto recorder and the listener lists, so a test can switch to
    // another client and still use the same expectations. The listener captures the fixture, so a
    // queue must not report after the fixture is gone.
    std::unique_ptr<MediaUploadQueue> makeQueue(std::shared_ptr<MediaUploadClient> with) {
        return std::make_unique<MediaUploadQueue>(
            std::move(with), crypto, std::make_shared<URLSessionMediaPresignedUploader>(std::chrono::milliseconds(5000)), 4,
            3, [this](const MediaUploadState& s) {
                queueHeard.push_back(s);
                order.push_back('q');
            });
    }

    // The 'c' here and the 'q' in makeQueue go into one common list, which is what makes the order
    // between the two listeners visible.
    MediaUploadStateListener callListener() {
        return [this](const MediaUploadState& s) {
            callHeard.push_back(s);
            order.push_back('c');
        };
    }

    // Runs one upload to its end and keeps the exception instead of letting it out. The lists are
    // emptied first, so expectHeard judges this run alone. Without a queue argument the fixture's
    // own is used; file type 2 is sent as an MP4 video, other types as a JPEG.
    UploadOutcome upload(std::int32_t fileType, std::int32_t scope, MediaUploadQueue* q = nullptr) {
        callHeard.clear();
        queueHeard.clear();
        order.clear();
        UploadOutcome o;
        try {
            o.result = runTask((q ? q : queue.get())
                                   ->enqueue(source, fileType, scope, fileType == 2 ? "video/mp4" : "image/jpeg",
                                             fileType == 2 ? "mp4" : "jpg", "req-7", callListener()));
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    }

    // Counts since the server started, not since the last upload, so tests that upload more than
    // once compare against an earlier value.
    std::size_t calls(const std::string& action) const { return server.receivedCount("media", action); }
    std::vector<test::FakeHttpRequest> puts() const {
        std::vector<test::FakeHttpRequest> out;
        for (auto& r : server.receivedHttp())
            if (r.method == "PUT") out.push_back(r);
        return out;
    }
    // Goes through everything received and keeps the last match. If there was no presign call, an
    // empty request comes back and the comparisons fail.
    MediaPresignRequest lastPresign() const {
        MediaPresignRequest out;
        for (const auto& r : server.received())
            if (r.envelope.action == "presign_url") out = api::decodeMediaPresignRequest(r.envelope.data);
        return out;
    }

    // Every state went to the call's listener, then at once to the queue's.
    void expectHeard(const std::vector<S>& expected) {
        // Equal lists alone would not show who was told first. With two states the order must read
        // "cqcq"; "ccqq" would mean that the queue's listener was told late.
        EXPECT_EQ(callHeard, expected);
        EXPECT_EQ(queueHeard, expected);
        std::string alternating;
        for (std::size_t i = 0; i < expected.size(); ++i) alternating += "cq";
        EXPECT_EQ(std::string(order.begin(), order.end()), alternating);
    }

    // Declared first, so it is constructed before the server, client and queue and destroyed after
    // them.
    test::LogCapture logs;
    test::FakeServer server;
    fake::FakeWorld world;
    std::int64_t alice = 0;
    std::shared_ptr<ZunoClient> client;
    std::filesystem::path dir = paths::makeTempDirectory();
    // Built from dir, so it must stay declared after it. The name is the same for videos, since
    // type and extension are passed to enqueue separately.
    std::filesystem::path source = dir / "picked.jpg";
    std::shared_ptr<RecordingCrypto> crypto;
    std::unique_ptr<MediaUploadQueue> queue;
    std::vector<S> callHeard, queueHeard;
    std::vector<char> order;
};

// Where an upload is decided: by the confirm answer, or by the single status read that may follow
// it.
enum class End { readyAtConfirm, processingAtConfirm, readyAtStatusRead, failsAtStatusRead };

struct ServerOutcomeCase {
    const char* name;
    std::int32_t fileType;
    std::int32_t scope;
    std::int32_t processingReads; // status reads the server still answers "processing" to
    std::string statusReason;     // a failure reason the status reply carries
    End end;
};

// Runs the whole path once per row: encrypt, presign, PUT, confirm and, for some rows, one status
// read. What happens to a video still processing after confirm depends on the scope: 3 and 4
// accept it as it is, while 5 asks once more and fails if it is still not ready.
TEST_F(MediaUploadQueueTest, FullUploadEndsAsTheServerAnswersConfirmAndTheOneStatusRead) {
    const std::vector<ServerOutcomeCase> cases = {
        {"image ready at confirm", 1, 3, 0, "", End::readyAtConfirm},
        {"moment video accepted while processing", 2, 3, 5, "", End::processingAtConfirm},
        {"scope 4 video accepted while processing", 2, 4, 5, "", End::processingAtConfirm},
        {"other video ready at the status read", 2, 5, 0, "", End::readyAtStatusRead},
        {"other video still processing fails", 2, 5, 1, "", End::failsAtStatusRead},
        {"failure reason from the server", 2, 5, 1, "transcode failed", End::failsAtStatusRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.mediaProcessingStatusReads = c.processingReads;
        // Null for rows without a reason, and upload() then falls back to the fixture's queue.
        auto reasoned = c.statusReason.empty() ? nullptr : makeQueue(std::make_shared<ReasonOnFailedStatus>(client, c.statusReason));
        // Server counters run on across the rows, so only the difference belongs to this one.
        const std::size_t statusBefore = calls("status");
        const std::size_t putsBefore = puts().size();
        const UploadOutcome o = upload(c.fileType, c.scope, reasoned.get());

        ASSERT_FALSE(crypto->prepared.empty());
        // A reference into the recorder's list, valid while no further upload adds to it; the next
        // one starts in the next round.
        const PreparedMediaUpload& prepared = crypto->prepared.back();
        const Bytes body = crypto->bodies.back();
        EXPECT_FALSE(std::filesystem::exists(prepared.encryptedBodyURL));
        const MediaPresignRequest presign = lastPresign();
        // Size and hash are the encrypted body's, not the picked file's.
        EXPECT_EQ(presign.fileSize, static_cast<std::int64_t>(body.size()));
        EXPECT_EQ(presign.contentHash, sha256Hex(body));
        EXPECT_NE(presign.contentHash, sha256Hex(test::readFile(source)));
        // Size and hash are passed back in because the lines above already checked them against
        // the body. The comparison covers the remaining fields, with the header and processor
        // envelope taken from the very preparation that was uploaded.
        EXPECT_EQ(presign, (MediaPresignRequest{"req-7", c.fileType, c.scope, c.fileType == 2 ? "video/mp4" : "image/jpeg",
                                                c.fileType == 2 ? "mp4" : "jpg", presign.fileSize, presign.contentHash,
                                                prepared.encryptedHeader, 1, prepared.processorEnvelope}));
        // The PUT carried the body and its type and no credential of the session.
        ASSERT_EQ(puts().size(), putsBefore + 1);
        const auto put = puts().back();
        EXPECT_EQ(put.body, body);
        EXPECT_EQ(put.contentType, c.fileType == 2 ? "video/mp4" : "image/jpeg");
        // The presigned address is its own permission, so the session token must not go to the
        // storage host.
        EXPECT_EQ(put.authorization, "");

        const std::size_t statusReads = calls("status") - statusBefore;
        if (c.end == End::failsAtStatusRead) {
            // When the server names no reason, the queue makes one from the status number.
            const std::string reason = c.statusReason.empty() ? "media status 3" : c.statusReason;
            const ZunoError expected = ZunoError::server(3, reason);
            EXPECT_EQ(o.zunoError(), expected);
            // The failure is heard twice: first from the status step with the bare reason, then
            // from the general error handling with the full error text. A listener therefore has
            // to cope with two failed states in a row.
            expectHeard(concat(throughConfirming(), {S::processing(), S::failedRetryable(reason),
                                                     S::failedRetryable(expected.what())}));
            EXPECT_EQ(statusReads, 1u);
            // The log covers the whole test, and the count is still 1 because the two failing rows
            // have different reasons.
            EXPECT_EQ(logs.countStartingWith("[MediaUploadQueue] failed retryable clientRequestID=req-7 error=server(3, " +
                                             reason + ")"),
                      1u);
            continue;
        }
        ASSERT_TRUE(o.result) << (o.zunoError() ? o.zunoError()->what() : "other error");
        const MediaUploadResult& r = *o.result;
        const auto stored = world.mediaFile(r.mediaFileID);
        EXPECT_EQ(stored.objectID, r.objectID);
        // Storage holds the encrypted body exactly, so nothing was lost or doubled between the
        // pieces of the streamed PUT.
        EXPECT_EQ(world.presignedObject(r.objectID), body);
        EXPECT_EQ(r.momentEnvelope, prepared.momentEnvelope);
        EXPECT_EQ(r.headerVersion, 1);
        EXPECT_TRUE(logs.contains("[MediaUploadQueue] presign ok mediaFileID=" + std::to_string(r.mediaFileID) +
                                  " objectID=" + std::to_string(r.objectID) + " uploadURLHost=127.0.0.1"));
        const std::string path = fake::FakeWorld::presignedObjectPath(r.objectID);
        switch (c.end) {
        case End::readyAtConfirm:
            expectHeard(concat(throughConfirming(), {S::ready(r.mediaFileID)}));
            EXPECT_EQ(r.state, S::ready(r.mediaFileID));
            EXPECT_EQ(r.url, path);
            EXPECT_EQ(statusReads, 0u);
            EXPECT_TRUE(logs.contains("[MediaUploadQueue] confirm ready mediaFileID=" + std::to_string(r.mediaFileID)));
            break;
        // The upload counts as a success although the file is not ready: there is no address yet
        // and no status read, so the caller gets the processing state and an empty url.
        case End::processingAtConfirm:
            expectHeard(concat(throughConfirming(), {S::processing()}));
            EXPECT_EQ(r.state, S::processing());
            EXPECT_EQ(r.url, "");
            EXPECT_EQ(statusReads, 0u);
            break;
        // Processing is reported first even with no processing reads configured, because for this
        // scope the ready answer comes only from the status read.
        case End::readyAtStatusRead:
            expectHeard(concat(throughConfirming(), {S::processing(), S::ready(r.mediaFileID)}));
            EXPECT_EQ(r.state, S::ready(r.mediaFileID));
            EXPECT_EQ(r.url, path);
            EXPECT_EQ(statusReads, 1u);
            EXPECT_TRUE(logs.contains("[MediaUploadQueue] processing ready mediaFileID=" + std::to_string(r.mediaFileID)));
            break;
        // These rows left the loop body at the continue above; the label only completes the list
        // of End values.
        case End::failsAtStatusRead: break;
        }
    }
    // Three rows use a video with scope 5, hence three lines.
    EXPECT_EQ(logs.countStartingWith("[MediaUploadQueue] enqueue start fileType=2 scope=5 contentType=video/mp4 "
                                     "fileExt=mp4 clientRequestID=req-7"),
              3u);
}

// An equal content hash lets the server answer the presign with a file that is ready: a new media
// file ID that points to the object already stored.
TEST_F(MediaUploadQueueTest, SameEncryptedBodyAgainIsReadyWithoutUpload) {
    const UploadOutcome first = upload(1, 3);
    ASSERT_TRUE(first.result);
    // Set only after the first upload, since until then there is nothing to hand back. It repeats
    // body and header, and with them the content hash.
    crypto->replay = crypto->prepared.back();
    const std::size_t putsBefore = puts().size();
    const std::size_t confirmsBefore = calls("confirm");

    const UploadOutcome again = upload(1, 3);
    ASSERT_TRUE(again.result);
    const MediaUploadResult& r = *again.result;
    EXPECT_NE(r.mediaFileID, first.result->mediaFileID);
    // The state presigning is missing although a presign request was sent: that state is reported
    // only once the answer shows that an upload is needed.
    expectHeard({S::picked(), S::hashing(), S::checkingInstantUpload(), S::ready(r.mediaFileID)});
    EXPECT_EQ(r, (MediaUploadResult{r.mediaFileID, first.result->objectID, S::ready(r.mediaFileID),
                                    fake::FakeWorld::presignedObjectPath(first.result->objectID),
                                    crypto->replay->momentEnvelope, 1}));
    EXPECT_EQ(puts().size(), putsBefore);
    EXPECT_EQ(calls("confirm"), confirmsBefore);
    EXPECT_TRUE(logs.contains("[MediaUploadQueue] instant ready mediaFileID=" + std::to_string(r.mediaFileID) +
                              " objectID=" + std::to_string(first.result->objectID)));
}

// Covers an address that is empty and one that cannot be used as a URL because of the space in its
// host. The answer also carries an upload path, and the queue must not fall back to it.
TEST_F(MediaUploadQueueTest, PresignAnswerWithoutUsableAddressFailsForGood) {
    for (const std::string& uploadURL : {std::string(), std::string("http://bad host/objects/1")}) {
        SCOPED_TRACE(uploadURL);
        // Installed again in each round, because the handler captures the address by value.
        server.handle("media", "presign_url", [uploadURL](const test::FakeRequest&) {
            MediaPresignResult r;
            r.id = 41;
            r.objectID = 42;
            r.uploadURL = uploadURL;
            r.uploadPath = "/objects/42";
            return test::FakeReply::ok(api::encodeMediaPresignResult(r));
        });
        const UploadOutcome o = upload(1, 3);
        EXPECT_EQ(o.zunoError(), ZunoError::payload("missing upload URL"));
        // Reported once as permanent, by the step that found it.
        expectHeard({S::picked(), S::hashing(), S::checkingInstantUpload(), S::presigning(),
                     S::failedPermanent("missing upload URL")});
        EXPECT_TRUE(server.receivedHttp().empty());
        EXPECT_EQ(calls("confirm"), 0u);
    }
    // One line per address tried, two in total.
    EXPECT_EQ(logs.countStartingWith("[MediaUploadQueue] failed terminal clientRequestID=req-7 error=payload(missing upload URL)"),
              2u);
}

// Here presigning is never heard, because the answer did not decode. In the test above it was,
// since that answer was well formed and only its address was unusable.
TEST_F(MediaUploadQueueTest, MalformedServerAnswerIsReportedAsPermanentFailure) {
    server.handle("media", "presign_url", [](const test::FakeRequest&) { return test::FakeReply::ok(fromHex("00 00 00 80")); });
    const UploadOutcome o = upload(1, 3);
    const auto error = o.zunoError();
    ASSERT_TRUE(error);
    ASSERT_TRUE(error->is<ZunoError::Payload>());
    // Only the start is compared; the rest of the reason comes from the decoder.
    EXPECT_TRUE(error->as<ZunoError::Payload>()->reason.starts_with("MediaPresignResult decode: "));
    expectHeard({S::picked(), S::hashing(), S::checkingInstantUpload(), S::failedPermanent(error->what())});
    EXPECT_EQ(logs.countStartingWith("[MediaUploadQueue] failed terminal clientRequestID=req-7 error=payload("), 1u);
}

TEST_F(MediaUploadQueueTest, RefusedPutIsRetryableAndNothingIsConfirmed) {
    server.handleHttp("/objects/", [](const test::FakeHttpRequest&) { return test::FakeReply::http(500); });
    const UploadOutcome o = upload(1, 3);
    EXPECT_EQ(o.zunoError(), ZunoError::network("media upload HTTP 500"));
    // uploading(1.0) is absent because progress is reported only after storage has accepted the
    // body. Unlike the failed status read, this failure is heard once, with the full error text.
    expectHeard({S::picked(), S::hashing(), S::checkingInstantUpload(), S::presigning(), S::uploading(0.0),
                 S::failedRetryable("network(media upload HTTP 500)")});
    EXPECT_EQ(calls("confirm"), 0u);
    EXPECT_EQ(logs.countStartingWith(
                  "[MediaUploadQueue] failed retryable clientRequestID=req-7 error=network(media upload HTTP 500)"),
              1u);
}

TEST_F(MediaUploadQueueTest, CryptoFailureIsRetryableAndNothingIsSent) {
    auto noKeys = std::make_shared<MediaCryptoService>(nullptr, dir / "bodies");
    // The missing uploader is never reached, since the upload ends while hashing. The empty queue
    // listener also shows that a queue works without one, which is why only the call's listener is
    // checked.
    MediaUploadQueue q(client, noKeys, nullptr, 4, 3, {});
    callHeard.clear();
    MediaUploadStateListener listener = callListener();
    // The crypto service's own error type reaches the caller; it is not turned into a ZunoError.
    EXPECT_THROW(runTask(q.enqueue(source, 1, 3, "image/jpeg", "jpg", "req-8", listener)), MediaCryptoServiceError);
    ASSERT_EQ(callHeard.size(), 3u);
    EXPECT_EQ(callHeard[0], S::picked());
    EXPECT_EQ(callHeard[1], S::hashing());
    EXPECT_TRUE(callHeard[2].is<S::FailedRetryable>()) << callHeard[2].description();
    EXPECT_EQ(calls("presign_url"), 0u);
}

TEST_F(MediaUploadQueueTest, CancelledWhilePutRunsReportsCancelledAndRethrows) {
    std::atomic<bool> putArrived{false};
    server.handleHttp("/objects/", [&putArrived](const test::FakeHttpRequest&) {
        putArrived = true;
        // The late answer keeps the PUT open, so the cancellation is certain to arrive while the
        // body's reply is still awaited.
        return test::FakeReply::http(200).after(3000ms);
    });
    asio::cancellation_signal cancel;
    bool done = false;
    std::exception_ptr error;
    auto task = queue->enqueue(source, 1, 3, "image/jpeg", "jpg", "req-9", callListener());
    // Spawned by hand instead of through upload(), because that call waits for the end and leaves
    // no moment to cancel. The signal is declared earlier, so it outlives the slot bound here.
    asio::co_spawn(mainExecutor(), std::move(task),
                   asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, MediaUploadResult) {
                       error = e;
                       done = true;
                   }));
    // The task advances only while the executor is being run, so the test waits by running it
    // rather than by sleeping.
    ASSERT_TRUE(runUntil([&] { return putArrived.load(); }, 5000ms));
    const auto start = std::chrono::steady_clock::now();
    cancel.emit(asio::cancellation_type::terminal);
    ASSERT_TRUE(runUntil([&] { return done; }, 2000ms));
    // Well below the 3000 ms of the server's answer, so it was the cancellation that ended the
    // request and not the reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);

    ASSERT_TRUE(error);
    // The listeners hear cancelled, but the caller gets the network error that the interrupted
    // request raised.
    EXPECT_THROW(std::rethrow_exception(error), NetError);
    EXPECT_EQ(callHeard, (std::vector<S>{S::picked(), S::hashing(), S::checkingInstantUpload(), S::presigning(),
                                         S::uploading(0.0), S::cancelled()}));
    EXPECT_EQ(queueHeard, callHeard);
    EXPECT_EQ(logs.countStartingWith("[MediaUploadQueue] cancelled clientRequestID=req-9"), 1u);
    EXPECT_EQ(calls("confirm"), 0u);
}

// The presigned PUT on its own, against a plain object path.
class PresignedUploaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reads the member when a request comes in, so a test can change the status between
        // uploads without installing a new handler.
        server.handleHttp("/bucket/", [this](const test::FakeHttpRequest&) { return test::FakeReply::http(status); });
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    test::FakeServer server;
    std::atomic<int> status{200};
    std::filesystem::path dir = paths::makeTempDirectory();
    URLSessionMediaPresignedUploader uploader{std::chrono::milliseconds(5000)};
};

// Success means 200 to 299. The rows sit on both sides of the upper edge, 299 and 300, so a
// redirect code counts as a failure too.
TEST_F(PresignedUploaderTest, StatusDecidesAndProgressComesOnceAtTheEnd) {
    struct Case {
        int status;
        bool ok;
    };
    const Bytes body = test::patternBytes(700 * 1024 + 3, 5);
    test::writeFile(dir / "body.enc", body);
    for (const Case c : {Case{200, true}, Case{299, true}, Case{300, false}, Case{403, false}, Case{500, false}}) {
        SCOPED_TRACE(c.status);
        status = c.status;
        std::vector<double> progress;
        MediaPresignedUploading::Progress onProgress = [&](double p) { progress.push_back(p); };
        // The query has to arrive unchanged, since a presigned address keeps its permission there;
        // the target check below compares it in full.
        const std::string url = server.baseURL() + "bucket/o1?signature=abc";
        std::optional<ZunoError> error;
        try {
            runTask(uploader.upload(dir / "body.enc", url, "image/jpeg", onProgress));
        } catch (const ZunoError& e) {
            error = e;
        }
        if (c.ok) {
            EXPECT_FALSE(error);
            // Exactly one report, even though the body is about 700 KB: progress marks the
            // accepted upload, not the pieces sent.
            EXPECT_EQ(progress, std::vector<double>{1.0});
        } else {
            EXPECT_EQ(error, ZunoError::network("media upload HTTP " + std::to_string(c.status)));
            EXPECT_TRUE(progress.empty());
        }
        const auto sent = server.receivedHttp().back();
        EXPECT_EQ(sent.method, "PUT");
        EXPECT_EQ(sent.target, "/bucket/o1?signature=abc");
        EXPECT_EQ(sent.contentType, "image/jpeg");
        EXPECT_EQ(sent.authorization, "");
        // Holds for the refusing rows as well, since the fake server answers only after it has
        // taken the request.
        EXPECT_EQ(sent.body, body);
    }
}

TEST_F(PresignedUploaderTest, EmptyBodyIsSentAndMissingFileFailsBeforeConnecting) {
    test::writeFile(dir / "empty.enc", {});
    // Left empty on purpose: an upload without a progress callback has to succeed.
    MediaPresignedUploading::Progress none;
    const std::string url = server.baseURL() + "bucket/o2";
    runTask(uploader.upload(dir / "empty.enc", url, "video/mp4", none));
    ASSERT_EQ(server.receivedHttp().size(), 1u);
    EXPECT_TRUE(server.receivedHttp().back().body.empty());

    // The file is looked for before any connection is made, so the error is a system_error and the
    // request count below stays at 1.
    EXPECT_THROW(runTask(uploader.upload(dir / "missing.enc", url, "video/mp4", none)), std::system_error);
    EXPECT_EQ(server.receivedHttp().size(), 1u);
}

TEST_F(PresignedUploaderTest, ServerThatDoesNotAnswerTimesOutAfterTheGivenTime) {
    server.handleHttp("/slow/", [](const test::FakeHttpRequest&) { return test::FakeReply::http(200).after(3000ms); });
    test::writeFile(dir / "body.enc", test::patternBytes(1000));
    // 150 ms against an answer that takes 3000 ms, in place of the fixture's uploader with its 5
    // seconds.
    URLSessionMediaPresignedUploader quick{std::chrono::milliseconds(150)};
    MediaPresignedUploading::Progress none;
    const std::string url = server.baseURL() + "slow/o3";
    const auto start = std::chrono::steady_clock::now();
    try {
        runTask(quick.upload(dir / "body.enc", url, "image/jpeg", none));
        // Reached only if nothing was thrown, which would otherwise pass unnoticed.
        ADD_FAILURE() << "the upload succeeded";
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind, NetError::Kind::connection);
        EXPECT_STREQ(e.what(), "timed out");
    }
    // Half the server's delay: finishing sooner proves that the timeout ended the wait, with
    // plenty of room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

} // namespace
} // namespace zuno
