/*
 * Converts message kinds, owners and statuses to their text forms and back by scanning small
 * constant tables. A value missing from its table gives an empty view, and a text that matches no
 * entry gives no case. Statuses have two tables: one with the raw names, used in both directions,
 * and one with the Chinese titles, which is only read from status to title.
 */
#include "app/Conversation/MessageEnumerations.hpp"

#include "app/Conversation/RawValueTable.hpp"

namespace zuno {

namespace {

// The count must equal the number of entries. Extra entries do not compile, while missing ones
// leave value-initialised pairs at the end, `text` with an empty name, and an empty raw value
// would then be found as `text`. The order here is also the order messageKindAllCases reports.
constexpr RawValueTable<MessageKind, 17> kinds{{
    {MessageKind::text, "text"},
    {MessageKind::photo, "photo"},
    {MessageKind::photoAlbum, "photoAlbum"},
    {MessageKind::voice, "voice"},
    {MessageKind::video, "video"},
    {MessageKind::videoNote, "videoNote"},
    {MessageKind::animation, "animation"},
    {MessageKind::sticker, "sticker"},
    {MessageKind::document, "document"},
    {MessageKind::contact, "contact"},
    {MessageKind::location, "location"},
    {MessageKind::venue, "venue"},
    {MessageKind::linkPreview, "linkPreview"},
    {MessageKind::system, "system"},
    {MessageKind::screenCaptureNotice, "screenCaptureNotice"},
    {MessageKind::card, "card"},
    {MessageKind::burnAfterRead, "burnAfterRead"},
}};

constexpr RawValueTable<MessageOwner, 2> owners{{
    {MessageOwner::mine, "mine"},
    {MessageOwner::other, "other"},
}};

constexpr RawValueTable<MessageStatus, 6> statuses{{
    {MessageStatus::queued, "queued"},
    {MessageStatus::sending, "sending"},
    {MessageStatus::sent, "sent"},
    {MessageStatus::delivered, "delivered"},
    {MessageStatus::read, "read"},
    {MessageStatus::failed, "failed"},
}};

constexpr RawValueTable<MessageStatus, 6> statusTitles{{
    {MessageStatus::queued, "等待网络"},
    {MessageStatus::sending, "发送中"},
    {MessageStatus::sent, "已发送"},
    {MessageStatus::delivered, "已送达"},
    {MessageStatus::read, "已读"},
    {MessageStatus::failed, "发送失败"},
}};

} // namespace

std::string_view messageKindRawValue(MessageKind kind) noexcept { return rawValueIn(kinds, kind); }
std::optional<MessageKind> messageKindFromRawValue(std::string_view raw) noexcept { return caseIn(kinds, raw); }

const std::vector<MessageKind>& messageKindAllCases() {
    // Filled from the table once, on the first call, so a kind added there appears here too. Later
    // calls return the same vector, and the reference stays valid.
    static const std::vector<MessageKind> all = [] {
        std::vector<MessageKind> v;
        for (const auto& [k, raw] : kinds) v.push_back(k);
        return v;
    }();
    return all;
}

std::string_view messageOwnerRawValue(MessageOwner owner) noexcept { return rawValueIn(owners, owner); }
std::optional<MessageOwner> messageOwnerFromRawValue(std::string_view raw) noexcept { return caseIn(owners, raw); }

std::string_view messageStatusRawValue(MessageStatus status) noexcept { return rawValueIn(statuses, status); }
std::optional<MessageStatus> messageStatusFromRawValue(std::string_view raw) noexcept { return caseIn(statuses, raw); }
std::string_view messageStatusDisplayTitle(MessageStatus status) noexcept { return rawValueIn(statusTitles, status); }

} // namespace zuno
