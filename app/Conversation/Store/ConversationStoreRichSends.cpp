// The send task shared by albums, voice clips, videos, documents and locations: one task per
// row, registered under the row's id so it can be cancelled, reporting progress under the same
// id, and kept with what it sends until the server acknowledges it, so a failed or queued row
// goes out again for real.
#include <boost/system/system_error.hpp>

#include <fstream>

#include "app/Conversation/ConversationMediaServing.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Crypto/ChaChaBlobCrypto.hpp"
#include "core/Crypto/PeerKeyUnconfirmed.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/Api/MediaPayloadCodec.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/Background.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

namespace {

const char* kindName(int kind) {
    static const char* names[] = {"album", "voice", "video", "document", "location", "photo"};
    return names[kind];
}

Bytes readDocument(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open the file");
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size < 0) throw std::runtime_error("cannot read the file's size");
    in.seekg(0, std::ios::beg);
    Bytes out(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size)))
        throw std::runtime_error("short read");
    return out;
}

} // namespace

Task<SendResult> ConversationStore::sendAlbum(std::shared_ptr<ConversationMediaServing> media, const RichSend& send,
                                              std::string clientRequestID, std::function<void(double)> progress) {
    PhotoAlbumUploadRequest request{send.conversationID, send.images, std::move(clientRequestID)};
    co_return co_await media->sendPhotoAlbum(std::move(request), std::move(progress));
}

Task<SendResult> ConversationStore::sendVideoFile(std::shared_ptr<ConversationMediaServing> media, const RichSend& send,
                                                  std::string clientRequestID, std::function<void(double)> progress) {
    VideoUploadRequest request{.conversationID = send.conversationID, .videoURL = send.file, .clientMsgID = std::move(clientRequestID)};
    co_return co_await media->sendVideo(std::move(request), std::move(progress));
}

Task<SendDraft> ConversationStore::documentDraft(std::shared_ptr<ConversationMediaServing> media, const RichSend& send,
                                                 std::string clientRequestID, std::function<void(double)> progress) {
    const auto file = send.file;
    std::optional<Bytes> body;
    std::string readError;
    // Made outside the try: GCC destroys a temporary of an awaited expression in a try twice.
    auto reading = runInBackground([file] { return readDocument(file); });
    try {
        body = co_await std::move(reading);
    } catch (const std::exception& e) {
        readError = e.what();
    }
    if (!body) throw ZunoError::payload("sendDocument: read failed: " + readError);
    const auto byteSize = static_cast<std::int64_t>(body->size());
    Bytes key = ChaChaBlobCrypto::generateContentKey();
    const std::string objectRef =
        co_await media->uploadDocumentBody(std::move(*body), send.conversationID, send.mime, key, std::move(progress));
    co_return SendDraft(std::move(clientRequestID), send.conversationID, "", std::nullopt, std::nullopt,
                        api::encodeDocumentMediaPayload(objectRef, key, send.filename, send.mime, byteSize), 9);
}

void ConversationStore::startRichSend(std::int64_t localID) {
    auto entry = richSends_.find(localID);
    if (entry == richSends_.end()) return;
    auto client = zunoClient_;
    if (!client || !canSendImmediately()) {
        // Waits in the outbox with what it sends.
        markMessageStatus(localID, MessageStatus::queued);
        return;
    }
    markMessageStatus(localID, MessageStatus::sending);
    if (entry->second.kind != RichSend::Kind::location) uploadProgress_.modify([&](auto& m) { m[localID] = 0.0; });
    // Registered before the task starts: it may end before spawn returns.
    photoUploadsRunning_[localID] = std::make_shared<Promise<bool>>();
    uploadCancelTokens_[localID] = TaskHandle::spawn(
        mainExecutor(), runRichSend(weak_from_this(), std::move(client), localID, entry->second), "[ConversationStore] media send");
}

void ConversationStore::startRichSendOrFlush(std::int64_t localID, bool sendingNow) {
    if (sendingNow) startRichSend(localID);
    else startOutboxFlushIfPossible();
}

Task<std::optional<SendResult>> ConversationStore::performRichSend(std::weak_ptr<ConversationStore> weak,
                                                                   std::shared_ptr<ConversationServing> client, std::int64_t localID,
                                                                   const RichSend& send, std::string clientRequestID,
                                                                   std::function<void(double)> progress) {
    if (send.forwardOf == 0 && !send.sourceObjectRef)
        co_return co_await performReadyRichSend(std::move(weak), std::move(client), localID, send, std::move(clientRequestID),
                                                std::move(progress));
    const RichSend ready = co_await fetchForwardedMedia(weak, client, send);
    std::optional<SendResult> result;
    std::exception_ptr error;
    // Made outside the try: GCC destroys a temporary of an awaited expression in a try twice.
    auto call = performReadyRichSend(weak, client, localID, ready, std::move(clientRequestID), std::move(progress));
    try {
        result = co_await std::move(call);
    } catch (...) {
        error = std::current_exception();
    }
    if (!ready.scratch.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(ready.scratch, ignored);
    }
    if (error) std::rethrow_exception(error);
    co_return result;
}

Task<std::optional<SendResult>> ConversationStore::performReadyRichSend(std::weak_ptr<ConversationStore> weak,
                                                                        std::shared_ptr<ConversationServing> client,
                                                                        std::int64_t localID, const RichSend& send,
                                                                        std::string clientRequestID,
                                                                        std::function<void(double)> progress) {
    if (send.kind == RichSend::Kind::photo) {
        if (send.images.empty()) throw ZunoError::payload("the photo has no bytes");
        // Both made before the await: GCC destroys a temporary of an awaited expression twice.
        PhotoUploadRequest request{send.conversationID, send.images.front(), send.mime, clientRequestID};
        auto call = client->sendPhoto(std::move(request), std::move(progress));
        co_return co_await std::move(call);
    }
    auto media = mediaServing(client);
    if (send.kind != RichSend::Kind::location && !media) throw ZunoError::network("the client sends no media");
    if (send.kind == RichSend::Kind::album) co_return co_await sendAlbum(media, send, clientRequestID, progress);
    if (send.kind == RichSend::Kind::voice) {
        if (send.recording) {
            auto recording = *send.recording; // the same promise, waited on through a copy
            co_await recording.wait();
        }
        co_return co_await media->sendVoice(send.file, send.durationMs, send.conversationID, clientRequestID);
    }
    if (send.kind == RichSend::Kind::video) co_return co_await sendVideoFile(media, send, clientRequestID, progress);
    // Documents and locations go out as messages of the store's own making.
    std::optional<SendDraft> draft;
    if (send.kind == RichSend::Kind::document) {
        draft = co_await documentDraft(media, send, clientRequestID, progress);
    } else {
        draft.emplace(clientRequestID, send.conversationID, "", std::nullopt, std::nullopt,
                      api::encodeLocationPayload(send.lat, send.lng, send.title, send.address), 11);
    }
    auto store = weak.lock();
    if (!store) co_return std::nullopt;
    store->clientMsgIDToLocalID_[draft->clientMsgID] = localID;
    store.reset();
    co_return co_await client->sendText(std::move(*draft));
}

Task<void> ConversationStore::runRichSend(std::weak_ptr<ConversationStore> weak, std::shared_ptr<ConversationServing> client,
                                          std::int64_t localID, RichSend send) {
    std::optional<SendResult> result;
    bool cancelled = (co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none;
    std::string clientRequestID = SendDraft::newClientMsgID();
    if (auto store = weak.lock()) {
        // Started from the main executor the task runs before its handle is registered, so a
        // missing handle alone says nothing; a deleted row does.
        auto token = store->uploadCancelTokens_.find(localID);
        auto index = store->indexOfMessage(localID);
        cancelled = cancelled || (token != store->uploadCancelTokens_.end() && token->second.isCancelRequested()) || !index ||
                    store->messages_.get()[*index].locallyDeleted;
        // The row's own id goes with a message the store sends itself, so a repeated send is
        // answered with the stored message instead of a second copy.
        if (index) clientRequestID = store->messages_.get()[*index].clientRequestID;
    }
    std::string failure;
    bool keyUnconfirmed = false;
    if (!cancelled) {
        auto progress = [weak, localID](double fraction) {
            // Reports may come from the uploader's own executor.
            asio::post(mainExecutor(), [weak, localID, fraction] {
                if (auto store = weak.lock())
                    if (store->uploadProgress_->contains(localID))
                        store->uploadProgress_.modify([&](auto& m) { m[localID] = fraction; });
            });
        };
        // Made outside the try: GCC destroys a temporary of an awaited expression in a try twice.
        auto call = performRichSend(weak, client, localID, send, clientRequestID, std::move(progress));
        try {
            auto sent = co_await std::move(call);
            if (!sent) co_return; // the store went away before anything was sent
            result = std::move(*sent);
        } catch (const boost::system::system_error& e) {
            cancelled = e.code() == asio::error::operation_aborted;
            failure = cancelled ? std::string("cancelled") : failureText(e, kindName(static_cast<int>(send.kind)));
        } catch (const std::exception& e) {
            keyUnconfirmed = dynamic_cast<const PeerKeyUnconfirmed*>(&e) != nullptr;
            failure = failureText(e, kindName(static_cast<int>(send.kind)));
            if (failure.empty()) failure = "unknown error";
        }
    }
    auto store = weak.lock();
    if (!store) {
        if constexpr (uiTestLogging)
            if (!result && !cancelled && send.kind == RichSend::Kind::video)
                logLine("[UITEST] sendVideoReal failed: " + escapeForLog(failure));
        co_return;
    }
    store->finishRichSend(localID, send, std::move(result), cancelled, failure, keyUnconfirmed);
}

void ConversationStore::finishRichSend(std::int64_t localID, const RichSend& send, std::optional<SendResult> result,
                                       bool cancelled, const std::string& failure, bool keyUnconfirmed) {
    uploadProgress_.modify([&](auto& m) { m.erase(localID); });
    uploadCancelTokens_.erase(localID);
    // Whoever waits for this send (the outbox, keeping order) goes on once the row settled.
    std::shared_ptr<Promise<bool>> running;
    if (auto it = photoUploadsRunning_.find(localID); it != photoUploadsRunning_.end()) {
        running = it->second;
        photoUploadsRunning_.erase(it);
    }
    struct Settle {
        std::shared_ptr<Promise<bool>> promise;
        ~Settle() {
            if (promise) promise->fulfil(true);
        }
    } settle{running};
    const std::string conv = std::to_string(send.conversationID);
    if (result) {
        if (auto index = indexOfMessage(localID)) {
            // Acknowledged: nothing of it is left to send after a restart. A refused answer
            // leaves the row failed, with what it needs to go again.
            const std::string clientRequestID = messages_.get()[*index].clientRequestID;
            if (!adoptServerID(*index, result->messageID, result->seq)) return;
            journalRemove(clientRequestID);
            refreshPendingOutgoingCount();
        }
        if (send.kind == RichSend::Kind::voice) {
            std::error_code ignored;
            std::filesystem::remove(send.file, ignored);
        }
        richSends_.erase(localID);
        if (send.kind != RichSend::Kind::location)
            logLine(std::string("[ChatMediaSend] ") + kindName(static_cast<int>(send.kind)) + " succeeded conversationID=" + conv +
                    " localMessageID=" + std::to_string(localID));
        return;
    }
    if (keyUnconfirmed) {
        // No fault of the connection: the row says why, the chat shows the key notice.
        markSendFailed(localID, true);
        return;
    }
    if (send.kind == RichSend::Kind::location) {
        // A cancelled location send is a failure like any other.
        logLine("[Zunora] sendLocation failed: " + escapeForLog(cancelled ? "cancelled" : failure));
        noteConnectionFailure("位置发送失败，请检查网络后重试");
        markSendFailed(localID, false);
        return;
    }
    if (!cancelled) {
        const char* operation = nullptr;
        const char* phrase = nullptr;
        switch (send.kind) {
        case RichSend::Kind::album: operation = "sendPhotoAlbumReal", phrase = "相册发送失败："; break;
        case RichSend::Kind::voice: operation = "sendVoiceRecording", phrase = "语音发送失败："; break;
        case RichSend::Kind::video: operation = "sendVideoReal", phrase = "视频发送失败："; break;
        case RichSend::Kind::document: operation = "sendDocument", phrase = "文件发送失败："; break;
        case RichSend::Kind::location: break;
        case RichSend::Kind::photo: operation = "forwardPhoto", phrase = "图片发送失败："; break;
        }
        if constexpr (uiTestLogging) logLine(std::string("[UITEST] ") + operation + " failed: " + escapeForLog(failure));
        // A voice clip fails quietly: its row shows it, with the clip kept for a retry.
        if (send.kind != RichSend::Kind::voice) noteConnectionFailure(phrase + failure);
    }
    markSendFailed(localID, false);
}

void ConversationStore::discardRichSend(std::int64_t messageID) {
    auto entry = richSends_.find(messageID);
    if (entry == richSends_.end()) return;
    // A recording belongs to its row; the other files are the user's own picks.
    if (entry->second.kind == RichSend::Kind::voice) {
        std::error_code ignored;
        std::filesystem::remove(entry->second.file, ignored);
    }
    richSends_.erase(entry);
}

void ConversationStore::cancelUpload(std::int64_t messageID) {
    if (auto task = uploadCancelTokens_.find(messageID); task != uploadCancelTokens_.end()) task->second.cancel();
}

void ConversationStore::recordMediaAction(std::string text) { mediaActionNotice_ = std::move(text); }

void ConversationStore::clearMediaActionNotice() { mediaActionNotice_ = std::nullopt; }

} // namespace zuno
