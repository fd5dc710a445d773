#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Conversation/MessageEnumerations.hpp"
#include "core/Messaging/AlbumPhotoRef.hpp"
#include "core/Messaging/PhotoSizeRef.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Date.hpp"

namespace zuno {

// A new random UUID in its 36-character upper-case text form.
std::string newClientRequestID();

// One message as the chat screens and the conversation store hold it. A plain value: equal only
// when every field is equal. Build it with designated initializers in declaration order; `id`,
// `conversationID`, `kind`, `owner` and `text` are always given.
struct ChatMessage {
    // One stored rendition of a photo, as the media payload names it.
    using PhotoSizeRef = zuno::PhotoSizeRef;

    std::int64_t id = 0;
    std::int64_t conversationID = 0;
    MessageKind kind = MessageKind::text;
    MessageOwner owner = MessageOwner::other;
    MessageStatus status = MessageStatus::sent;
    // The body of a text or system message; for other kinds the label shown after the kind's tag.
    std::string text{};
    std::int64_t seq = 0;
    // Drawn afresh for every record that is not given one.
    std::string clientRequestID = newClientRequestID();
    std::optional<std::int64_t> burnAfterReadSeconds{};
    std::optional<Date> readAtForBurn{};
    bool locallyDeleted = false;
    bool containsKeyMaterial = false;
    std::optional<Date> editedAt{};
    std::optional<std::int64_t> replyToMessageID{};
    std::optional<std::string> replyPreview{};
    std::optional<std::string> documentFilename{};
    std::optional<std::int64_t> documentByteSize{};
    std::optional<std::vector<PhotoSizeRef>> photoSizes{};
    std::optional<Bytes> photoStrippedThumb{};
    std::optional<Bytes> localPhotoData{};
    std::optional<std::vector<Bytes>> localAlbumPhotoData{};
    // The photos of a received album, as its payload names them.
    std::optional<std::vector<AlbumPhotoRef>> albumPhotos{};
    std::optional<std::int64_t> photoPixelWidth{};
    std::optional<std::int64_t> photoPixelHeight{};
    std::optional<Bytes> documentContentKey{};
    std::optional<std::string> documentObjectRef{};
    std::optional<std::string> documentMime{};
    // Set by the creator of a voice message after construction.
    std::optional<Bytes> voiceContentKey{};
    std::optional<std::string> voiceObjectRef{};
    std::optional<std::int32_t> voiceDurationMs{};
    std::optional<Bytes> videoContentKey{};
    std::optional<std::string> videoObjectRef{};
    std::optional<std::int32_t> videoDurationMs{};
    std::optional<std::filesystem::path> videoLocalURL{};
    std::optional<double> locationLat{};
    std::optional<double> locationLng{};
    std::optional<std::string> locationTitle{};
    std::optional<std::string> locationAddress{};
    // When it was sent, or the notice posted; absent where unknown.
    std::optional<Date> sentAt{};
    // A notice this device wrote into a chat stands among the server's messages, after the one
    // with this id (0: before them all). A row made here without it (one's own, going out or
    // not) comes after every server message.
    std::optional<std::int64_t> standsAfter{};
    // Made on this device only (a contact card, a call record, a sticker): it never reaches the
    // peer, so it is never shown as delivered.
    bool deviceLocal = false;
    // Who the server names as the sender of a message read from it; absent for rows made here.
    std::optional<std::int64_t> senderID{};
    // The body could not be read: the text is a placeholder, "[加密消息]" where the chat seals its
    // texts and "[无法显示的消息]" where it is known not to.
    bool unreadable = false;
    // Its last send failed because the peer's kept key could not be confirmed: nothing of it left
    // this device, and the failed status reads so.
    bool keyUnconfirmed = false;
    // The body did not open although this device holds the chat's key: the server could have
    // written it. It is left out of the chat's preview and of search, and a readable one says so.
    bool unsealed = false;
    // Labelled as the user's own, yet this device neither sealed nor sent it.
    bool notFromThisDevice = false;

    bool operator==(const ChatMessage&) const = default;

    // The one-line preview by kind, with no sender prefix.
    std::string previewText() const;
    // The conversation preview of one of the user's own rows: "你: " and `body`, or "仅本机: " and
    // `body` for a row that never left this device.
    std::string ownPreview(std::string_view body) const;
    // The status line's text: the status's title, or "仅本机" where a row of this device only
    // would read as sent.
    std::string_view statusTitle() const;
    // What the status line says instead of a delivery status where the app cannot vouch for the
    // message: "未加密" for a readable body that did not open, "非本设备发送" for a message of
    // the user's that came from elsewhere; empty for every other message.
    std::vector<std::string_view> doubts() const;
    // Owner, kind, status, preview, burn time and deletion flag on one line.
    std::string snapshotSignature() const;
};

} // namespace zuno

template <>
struct std::hash<zuno::PhotoSizeRef> {
    std::size_t operator()(const zuno::PhotoSizeRef& r) const noexcept;
};
