#include <boost/system/system_error.hpp>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Crypto/PeerKeyUnconfirmed.hpp"
#include "core/Network/Api/MediaSendRecords.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Sleep.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

std::optional<ChatMessage> ConversationStore::retry(std::int64_t messageID) {
    std::optional<std::size_t> index;
    const auto& list = messages_.get();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == messageID && (list[i].status == MessageStatus::failed || list[i].status == MessageStatus::queued)) {
            index = i;
            break;
        }
    if (!index) return std::nullopt;
    const ChatMessage row = list[*index];
    const Delivery delivery = deliveryOf(row);
    if (delivery == Delivery::notSendable) return std::nullopt;

    // Waiting for the network: back into the outbox.
    if (!canSendImmediately() || (delivery != Delivery::deviceOnly && !zunoClient_)) {
        messages_.modify([&](auto& v) {
            v[*index].status = MessageStatus::queued;
            v[*index].keyUnconfirmed = false;
        });
        keptForRetry(messages_.get()[*index]);
        refreshPendingOutgoingCount();
        return messages_.get()[*index];
    }

    messages_.modify([&](auto& v) {
        v[*index].status = MessageStatus::sending;
        v[*index].keyUnconfirmed = false;
    });
    // Asked to go out again: after a restart it is sent, not shown failed. A row that could
    // not be kept is kept now, or fails again without being sent.
    if (!keptForRetry(messages_.get()[*index])) {
        index = indexOfMessage(messageID);
        return index ? std::optional<ChatMessage>(messages_.get()[*index]) : std::nullopt;
    }
    refreshPendingOutgoingCount();
    const ChatMessage sending = messages_.get()[*index];
    switch (delivery) {
    case Delivery::text: startTransmission(sending); break;
    case Delivery::photoUpload: startTransmission(sending); break;
    case Delivery::richSend: startTransmission(sending); break;
    case Delivery::deviceOnly: startDeviceOnlyRetryTimer(messageID); break;
    case Delivery::notSendable: break;
    }
    return sending;
}

void ConversationStore::startDeviceOnlyRetryTimer(std::int64_t messageID) {
    const auto delay = options_.deviceOnlyRetryDelay;
    auto timer = [](std::weak_ptr<ConversationStore> weak, std::int64_t id, std::chrono::steady_clock::duration d) -> Task<void> {
        try {
            co_await sleepFor(d);
        } catch (const boost::system::system_error&) {
            // A cancelled wait counts as finished.
        }
        auto store = weak.lock();
        if (!store) co_return;
        const auto& list = store->messages_.get();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].id != id || list[i].status != MessageStatus::sending) continue;
            store->messages_.modify([&](auto& v) { v[i].status = MessageStatus::sent; });
            const auto& row = store->messages_.get()[i];
            store->updateConversationPreview(row.conversationID, row.ownPreview(row.previewText()), store->now());
            store->refreshPendingOutgoingCount();
            break;
        }
    };
    spawnDetached(mainExecutor(), timer(weak_from_this(), messageID, delay), "[ConversationStore] retry");
}

void ConversationStore::uploadPhotoPayload(std::int64_t messageID, std::int64_t conversationID, Bytes imageData,
                                           std::string mimeHint, std::shared_ptr<ConversationServing> client) {
    if (!client) client = zunoClient_;
    if (!client) {
        // Nothing can acknowledge it: the photo waits in the outbox with its bytes kept.
        photoRetryPayloads_[messageID] = PhotoRetryPayload{std::move(imageData), std::move(mimeHint)};
        uploadProgress_.modify([&](auto& m) { m.erase(messageID); });
        markMessageStatus(messageID, MessageStatus::queued);
        return;
    }
    photoUploadsRunning_[messageID] = std::make_shared<Promise<bool>>();
    uploadCancelTokens_[messageID] =
        TaskHandle::spawn(mainExecutor(),
                          runPhotoUpload(weak_from_this(), std::move(client), conversationID, std::move(imageData),
                                         std::move(mimeHint), messageID),
                          "[ConversationStore] photo upload");
}

Task<void> ConversationStore::runPhotoUpload(std::weak_ptr<ConversationStore> weak, std::shared_ptr<ConversationServing> client,
                                             std::int64_t conversationID, Bytes imageData, std::string mimeHint,
                                             std::int64_t localID) {
    enum class End { sent, cancelled, failed, keyUnconfirmed } end = End::sent;
    std::string description;
    std::optional<SendResult> result;
    std::string clientRequestID;
    bool cancelledEarly = (co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none;
    // Cancelled (or its row deleted) before the task began.
    if (auto store = weak.lock()) {
        // Started from the main executor the task runs before its handle is registered, so a
        // missing handle alone says nothing; a deleted row does.
        auto token = store->uploadCancelTokens_.find(localID);
        auto index = store->indexOfMessage(localID);
        cancelledEarly = cancelledEarly || (token != store->uploadCancelTokens_.end() && token->second.isCancelRequested()) ||
                         !index || store->messages_.get()[*index].locallyDeleted;
        // The row's own client id: a photo sent again after a restart is not stored twice.
        if (index) clientRequestID = store->messages_.get()[*index].clientRequestID;
    }
    if (cancelledEarly) {
        end = End::cancelled;
    } else {
        PhotoUploadRequest request{conversationID, std::move(imageData), std::move(mimeHint), clientRequestID};
        std::function<void(double)> progress = [weak, localID](double fraction) {
            // Reports may come from the uploader's own executor.
            asio::post(mainExecutor(), [weak, localID, fraction] {
                if (auto store = weak.lock())
                    if (store->uploadProgress_->contains(localID))
                        store->uploadProgress_.modify([&](auto& m) { m[localID] = fraction; });
            });
        };
        // Made outside the try: GCC destroys a temporary of an awaited expression in a try twice.
        auto sending = client->sendPhoto(std::move(request), std::move(progress));
        try {
            result = co_await std::move(sending);
        } catch (const boost::system::system_error& e) {
            end = e.code() == asio::error::operation_aborted ? End::cancelled : End::failed;
            if (end == End::failed) description = failureText(e, "photo send");
        } catch (const PeerKeyUnconfirmed&) {
            end = End::keyUnconfirmed;
        } catch (const std::exception& e) {
            end = End::failed;
            description = failureText(e, "photo send");
        }
    }
    auto store = weak.lock();
    if (!store) co_return;
    store->uploadProgress_.modify([&](auto& m) { m.erase(localID); });
    store->uploadCancelTokens_.erase(localID);
    // Whoever waits for this upload (the outbox, keeping order) goes on once the row settled.
    std::shared_ptr<Promise<bool>> running;
    if (auto it = store->photoUploadsRunning_.find(localID); it != store->photoUploadsRunning_.end()) {
        running = it->second;
        store->photoUploadsRunning_.erase(it);
    }
    struct Settle {
        std::shared_ptr<Promise<bool>> promise;
        ~Settle() {
            if (promise) promise->fulfil(true);
        }
    } settle{running};
    switch (end) {
    case End::sent: {
        // A refused answer leaves the row failed, with its picture to go again.
        if (auto index = store->indexOfMessage(localID)) {
            if (!store->adoptServerID(*index, result->messageID, result->seq)) break;
            store->refreshPendingOutgoingCount();
        }
        store->journalRemove(clientRequestID);
        store->photoRetryPayloads_.erase(localID);
        logLine("[ChatMediaSend] photo succeeded conversationID=" + std::to_string(conversationID) +
                " localMessageID=" + std::to_string(localID));
        break;
    }
    case End::cancelled: store->markSendFailed(localID, false); break;
    // No fault of the connection: the row says why, the chat shows the key notice.
    case End::keyUnconfirmed: store->markSendFailed(localID, true); break;
    case End::failed: {
        if constexpr (uiTestLogging) logLine("[UITEST] sendPhotoReal failed: " + escapeForLog(description));
        store->noteConnectionFailure("图片发送失败：" + description);
        store->markSendFailed(localID, false);
        break;
    }
    }
}

} // namespace zuno
