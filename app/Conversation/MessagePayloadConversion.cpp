/*
 * Fills a chat row from a message body by trying the media decoder, then the location decoder,
 * then the readable-text rules. The first one that accepts the body sets the row's kind and text
 * and ends the work. Only the fields of the chosen kind are written; the others stay as the caller
 * handed them in.
 */
#include "app/Conversation/MessagePayloadConversion.hpp"

#include <algorithm>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Binlog/LocationPayloadDecoder.hpp"
#include "core/Messaging/MediaPayloadDecoder.hpp"
#include "core/Messaging/MessageDisplayText.hpp"

namespace zuno {

namespace {

// Maps an empty thumbnail to an absent one, so the row does not carry a present but empty value.
std::optional<Bytes> nonEmpty(const Bytes& b) { return b.empty() ? std::nullopt : std::optional<Bytes>(b); }

std::optional<std::string> firstObjectRef(const MediaPayloadDecoder::Decoded& d) {
    if (d.sizes.empty()) return std::nullopt;
    return d.sizes.front().objectRef;
}

// Returns false with the row untouched for a kind it does not handle, which lets
// applyMessagePayload go on to the location and text steps.
bool applyMedia(ChatMessage& row, const MediaPayloadDecoder::Decoded& d) {
    switch (d.kind) {
    case 2:
        row.kind = MessageKind::photo;
        row.text = "[图片]";
        row.photoSizes = d.sizes;
        row.photoStrippedThumb = nonEmpty(d.strippedThumb);
        return true;
    case 3:
        row.kind = MessageKind::photoAlbum;
        row.text = "[图片合集]";
        row.photoStrippedThumb = nonEmpty(d.strippedThumb);
        if (!d.albumItems.empty()) row.albumPhotos = d.albumItems;
        return true;
    case 4:
        row.kind = MessageKind::voice;
        // The division drops the part second and the floor of 1 keeps a very short clip from
        // reading 0:00: 800 ms shows as 0:01, and 65900 ms gives 65 seconds, shown as 1:05. The
        // row keeps the exact milliseconds separately.
        row.text = ConversationStore::formatVoiceDuration(std::max<std::int64_t>(1, d.attributes.durationMs / 1000));
        row.voiceContentKey = d.wrappedKey;
        row.voiceObjectRef = firstObjectRef(d);
        row.voiceDurationMs = d.attributes.durationMs;
        return true;
    case 5:
        row.kind = MessageKind::video;
        row.text = "[视频]";
        row.videoContentKey = d.wrappedKey;
        row.videoObjectRef = firstObjectRef(d);
        row.videoDurationMs = d.attributes.durationMs;
        row.photoStrippedThumb = nonEmpty(d.strippedThumb);
        return true;
    case 9:
        row.kind = MessageKind::document;
        row.text = "[文件]";
        // Names come from whoever sent the file: shown as a text is, cut when too long.
        row.documentFilename = MessageDisplayText::shownText(d.attributes.filename);
        row.documentByteSize = d.attributes.byteSize;
        row.documentMime = d.attributes.mimeType;
        row.documentContentKey = d.wrappedKey;
        row.documentObjectRef = firstObjectRef(d);
        return true;
    default: return false; // any other kind is not media here
    }
}

} // namespace

void applyMessagePayload(ChatMessage& row, ByteView payload, std::int32_t msgType) {
    if (auto media = MediaPayloadDecoder::decode(payload); media && applyMedia(row, *media)) return;
    if (auto location = LocationPayloadDecoder::decode(payload)) {
        // The place's words are the sender's: shown as a text is, cut when too long.
        auto title = MessageDisplayText::shownText(location->title);
        row.kind = MessageKind::location;
        // The title is copied here because it is moved into locationTitle below; the move has to
        // stay last.
        row.text = title.empty() ? "[位置]" : title;
        row.locationLat = location->lat;
        row.locationLng = location->lng;
        row.locationTitle = std::move(title);
        row.locationAddress = MessageDisplayText::shownText(location->address);
        return;
    }
    row.kind = MessageKind::text;
    // An unknown type is settled before any attempt to read the text, and row.unreadable keeps the
    // value it came with.
    if (!MessageDisplayText::isKnownMessageType(msgType)) {
        row.text = MessageDisplayText::unreadablePlaceholder();
        return;
    }
    auto readable = MessageDisplayText::readableText(std::nullopt, payload, msgType, ByteView());
    row.unreadable = !readable;
    row.text = readable ? std::move(*readable) : MessageDisplayText::encryptedPlaceholder();
}

} // namespace zuno
