#pragma once
#include <optional>
#include <string_view>
#include <vector>

namespace zuno {

// What a message carries. The raw value of each case is its name.
enum class MessageKind {
    text,
    photo,
    photoAlbum,
    voice,
    video,
    videoNote,
    animation,
    sticker,
    document,
    contact,
    location,
    venue,
    linkPreview,
    system,
    screenCaptureNotice,
    card,
    burnAfterRead,
};

// Whose message it is: the signed-in user's, or anybody else's.
enum class MessageOwner { mine, other };

// How far a message's delivery has come.
enum class MessageStatus { queued, sending, sent, delivered, read, failed };

// Queued, sending or failed: a row of this device the server has not acknowledged.
constexpr bool isUnsentStatus(MessageStatus s) noexcept {
    return s == MessageStatus::queued || s == MessageStatus::sending || s == MessageStatus::failed;
}

std::string_view messageKindRawValue(MessageKind kind) noexcept;
// Exact, case-sensitive; anything else gives none.
std::optional<MessageKind> messageKindFromRawValue(std::string_view raw) noexcept;
// The seventeen kinds in declaration order.
const std::vector<MessageKind>& messageKindAllCases();

std::string_view messageOwnerRawValue(MessageOwner owner) noexcept;
std::optional<MessageOwner> messageOwnerFromRawValue(std::string_view raw) noexcept;

std::string_view messageStatusRawValue(MessageStatus status) noexcept;
std::optional<MessageStatus> messageStatusFromRawValue(std::string_view raw) noexcept;
// The title the message bubble shows.
std::string_view messageStatusDisplayTitle(MessageStatus status) noexcept;

} // namespace zuno
