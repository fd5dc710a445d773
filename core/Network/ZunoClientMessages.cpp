// Message sends, recall and edit.
#include <limits>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "core/Crypto/E2EKeyProvider.hpp"
#include "core/Messaging/MessageReconciler.hpp"
#include "core/Messaging/MessageSeal.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Network/Api/ApiDecoding.hpp"
#include "core/Network/Api/MessageCodec.hpp"
#include "core/Network/Api/TypedCall.hpp"
#include "core/Network/ZunoClient.hpp"
#include "core/Storage/MessageLedger.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

namespace {

std::int32_t burnSeconds(const std::optional<std::int64_t>& secs) {
    if (!secs) return 0;
    // The wire field is an Int32; wider values saturate.
    if (*secs > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (*secs < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(*secs);
}

} // namespace

namespace {

// A send request around a body already sealed (or left open, for a chat without a key).
Bytes sendMessageReq(const SendDraft& draft, const Bytes& body) {
    Bytes out;
    BinlogCodec::appendInt64(out, draft.conversationID);
    BinlogCodec::appendInt32(out, draft.wireMessageType());
    BinlogCodec::appendBytes(out, body);
    BinlogCodec::appendBytes(out, {}); // the nonce travels inside the sealed box
    BinlogCodec::appendInt64(out, draft.parentMessageID.value_or(0));
    BinlogCodec::appendInt32(out, burnSeconds(draft.burnAfterReadSecs));
    BinlogCodec::appendInt32(out, 0);
    BinlogCodec::appendString(out, draft.clientMsgID);
    return out;
}

} // namespace

Bytes ZunoClient::encodeSendMessageReq(const SendDraft& draft, const std::optional<Bytes>& sessionKey) {
    const Bytes plaintext = draft.wirePayload();
    return sendMessageReq(draft, sessionKey ? E2ECrypto::aesGCMEncrypt(plaintext, *sessionKey) : plaintext);
}

SendResult ZunoClient::decodeSendResp(ByteView data) {
    return api::decodeWrapped("SendMessageResp", data, [](BinlogReader& reader) {
        SendResult r;
        r.messageID = reader.readVarint();
        r.seq = reader.readVarint();
        r.sentAt = api::readDate(reader);
        return r;
    });
}

Task<SendResult> ZunoClient::sendText(SendDraft draft) {
    const std::string clientMsgID = draft.clientMsgID;
    if (reconciler_) co_await reconciler_->register_(draft);

    // Until the request is on its way a failure is the provider's or the sealing's own error; the
    // reconciler still hears of it, so the draft does not stay "sending".
    std::exception_ptr failure;
    std::optional<ZunoError> reported;
    Bytes payload;
    // What was sent, and its seal where it was sealed: the answer's message must carry them.
    const Bytes plain = draft.wirePayload();
    std::optional<Bytes> seal;
    const auto executor = co_await asio::this_coro::executor;
    try {
        std::optional<Bytes> key;
        key = co_await sealingKeyOf(draft.conversationID);
        if (!key) logLine("[ZunoClient] sendText without session key conv=" + std::to_string(draft.conversationID));
        Bytes body = plain;
        if (key) {
            body = E2ECrypto::aesGCMEncrypt(body, *key);
            seal = MessageSeal::of({}, body);
            if (ledger_) {
                ledger_->noteSealedConversation(draft.conversationID);
                // Noted in the turn behind this one: the request leaves first, and nothing the
                // server hands back is read before the note, so a copy of it is known for this
                // device's.
                asio::post(executor, [ledger = ledger_, seal = *seal] { ledger->noteOwnSeal(seal); });
            }
        }
        payload = sendMessageReq(draft, body);
    } catch (const ZunoError& e) {
        failure = std::current_exception();
        reported = e;
    } catch (const std::exception& e) {
        failure = std::current_exception();
        reported = ZunoError::network(e.what());
    }
    if (failure) {
        if (reconciler_) co_await reconciler_->fail(clientMsgID, *reported);
        std::rethrow_exception(failure);
    }

    RequestEnvelope request{nextRPCID(), "im", "send_message", std::move(payload)};
    // The message text never reaches the log, only its length.
    if constexpr (uiTestLogging)
        logLine("[UITEST] sendText draft conv=" + std::to_string(draft.conversationID) + " text=(" +
                std::to_string(draft.text.size()) + " bytes) cid=" + escapeForLog(clientMsgID));

    std::optional<SendResult> result;
    try {
        const ResponseEnvelope response = co_await call(std::move(request));
        if constexpr (uiTestLogging)
            logLine("[UITEST] sendText server resp status=" + std::to_string(response.status) + " code=" +
                    std::to_string(response.code) + " dataLen=" + std::to_string(response.data.size()));
        checkServerStatus(response, "");
        result = decodeSendResp(response.data);
        // "Sent from this device" goes with what this device sent, not with whatever id the
        // server answers: one held or met with another body, or in another conversation, is not
        // this send's, and nothing of it is taken.
        if (const char* reason = ledger_ ? ledger_->refusedAnswer(draft.conversationID, result->messageID, seal, plain) : nullptr) {
            logLine("[MessageTrust] send answer refused message=" + std::to_string(result->messageID) +
                    " conversation=" + std::to_string(draft.conversationID) + " reason=" + reason);
            throw ZunoError::payload("服务器答复的不是这条消息");
        }
    } catch (const ZunoError& e) {
        if constexpr (uiTestLogging) logLine(std::string("[UITEST] sendText FAILED: ") + escapeForLog(e.what()));
        failure = std::current_exception();
        reported = e;
    } catch (const std::exception& e) {
        if constexpr (uiTestLogging) logLine(std::string("[UITEST] sendText UNEXPECTED: ") + escapeForLog(e.what()));
        reported = ZunoError::network(e.what());
        failure = std::make_exception_ptr(*reported);
    }
    if (failure) {
        if (reconciler_) co_await reconciler_->fail(clientMsgID, *reported);
        std::rethrow_exception(failure);
    }

    if constexpr (uiTestLogging)
        logLine("[UITEST] sendText OK msgID=" + std::to_string(result->messageID) + " seq=" + std::to_string(result->seq));
    if (ledger_) ledger_->noteOwnMessage(draft.conversationID, result->messageID, plain);
    if (reconciler_) co_await reconciler_->commit(clientMsgID, result->messageID, result->seq, result->sentAt);
    co_return *result;
}

Task<SendResult> ZunoClient::reply(std::int64_t to, std::int64_t in, std::string text) {
    co_return co_await sendText(SendDraft::make(in, std::move(text), to, std::nullopt));
}

Task<void> ZunoClient::recall(std::int64_t messageID, std::int64_t /*conversationID: not sent*/) {
    co_await api::typedCall(*this, "im", "recall_message", api::encodeRecallReq(messageID), "recall");
}

Task<void> ZunoClient::edit(std::int64_t messageID, std::int64_t conversationID, std::string newText) {
    // This device's edit of its own message is noted first, by its text, so the one the server
    // hands back is taken in and no other is. It is sealed as a new text of its chat is (the peers
    // open an edit's body with the chat's key), so a chat with a key never sees its words in the
    // clear; the lookup's failure is the edit's.
    if (ledger_) ledger_->noteOwnEdit(messageID, bytesOf(newText));
    const auto key = co_await sealingKeyOf(conversationID);
    if (key) {
        const Bytes sealed = E2ECrypto::aesGCMEncrypt(bytesOf(newText), *key);
        if (ledger_) {
            ledger_->noteSealedConversation(conversationID);
            ledger_->noteOwnSeal(MessageSeal::of({}, sealed));
        }
        newText.assign(sealed.begin(), sealed.end());
    }
    co_await api::typedCall(*this, "im", "edit_message", api::encodeEditReq(messageID, newText), "edit");
}

} // namespace zuno
