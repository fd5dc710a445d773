#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Messaging/MessageSeal.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/Api/SocialRecords.hpp"
#include "core/Network/DirectConversationCreating.hpp"
#include "core/Messaging/OpenedBody.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

struct SendDraft;
struct SendResult;
struct PulledMessage;
struct PhotoUploadRequest;

// The server calls the conversation store makes, and nothing more; ZunoClient serves them,
// and tests put a scripted server behind them where a fault must be forced. Every call that
// can fail throws ZunoError. Calls run on the main executor.
class ConversationServing : public DirectConversationCreating {
public:
    virtual Task<SendResult> sendText(SendDraft draft) = 0;
    virtual Task<void> recall(std::int64_t messageID, std::int64_t conversationID) = 0;
    // The new text leaves sealed with the conversation's key like a new text, or not at all.
    virtual Task<void> edit(std::int64_t messageID, std::int64_t conversationID, std::string newText) = 0;
    // Never fails; the client sends the highest position per conversation after a pause.
    virtual void markRead(std::int64_t conversationID, std::int64_t upToSeq) = 0;
    virtual Task<std::vector<PulledMessage>> pullHistory(std::int64_t conversationID, std::int64_t beforeSeq,
                                                         std::int32_t limit) = 0;
    // The opened payload, or the payload unchanged when there is no key or it does not open.
    virtual Task<Bytes> decryptedPayloadIfNeeded(std::int64_t conversationID, Bytes payload, Bytes nonce) = 0;
    // The same, saying whether it opened, or did not although a key was held. A server that does
    // not tell only knows that a changed payload opened.
    virtual Task<OpenedBody> openBody(std::int64_t conversationID, Bytes payload, Bytes nonce) {
        Bytes opened = co_await decryptedPayloadIfNeeded(conversationID, payload, nonce);
        OpenedBody body;
        body.bytes = std::move(opened);
        if (body.bytes != payload) {
            body.seal = OpenedBody::Seal::opened;
            body.sealDigest = MessageSeal::of(nonce, payload);
        }
        co_return body;
    }
    // Whether the conversation's texts leave sealed (or, while its peer's kept key cannot be
    // confirmed, not at all); a server without keys seals nothing.
    virtual Task<bool> holdsSessionKey(std::int64_t /*conversationID*/) { co_return false; }
    virtual Task<std::int64_t> createGroup(std::string name, std::vector<std::int64_t> memberUserIDs) = 0;
    virtual Task<void> addGroupMember(std::int64_t groupID, std::int64_t userID) = 0;
    // The group's members as the server holds them; a server that lists none leaves them unknown.
    virtual Task<std::vector<GroupMemberSummary>> listGroupMembers(std::int64_t /*groupID*/) {
        throw ZunoError::network("group members are not served");
        co_return std::vector<GroupMemberSummary>{};
    }
    virtual Task<void> deleteGroup(std::int64_t groupID) = 0;
    virtual Task<void> leaveGroup(std::int64_t groupID) = 0;
    virtual Task<void> blockFriend(std::int64_t userID) = 0;
    virtual Task<void> unblockFriend(std::int64_t userID) = 0;
    virtual Task<SendResult> sendPhoto(PhotoUploadRequest request, std::function<void(double)> progress) = 0;
};

} // namespace zuno
