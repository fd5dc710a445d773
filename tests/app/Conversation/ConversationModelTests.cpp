// The conversation model's records: text forms, titles, previews, the connection table.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "app/Conversation/CallRecords.hpp"
#include "app/Conversation/ChatConnectionState.hpp"
#include "app/Conversation/ChatMessage.hpp"
#include "app/Conversation/ConversationKind.hpp"
#include "app/Conversation/ConversationPermissionKey.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "app/Conversation/IdPositions.hpp"
#include "app/Conversation/StickerRecords.hpp"
#include "app/Conversation/VoiceRecorderState.hpp"

namespace zuno {
namespace {

// Fixes the values that the conversation records, their enumerations and the id index hand back,
// by comparing function results with literal tables and hand-made records. The enumeration tests
// run from case to text and back, and walk the tables by index where the order of the cases counts
// too. The record tests build a value, copy it, change a field and compare, which shows what
// equality and the snapshot signature take in. The last two tests share a pattern: a list of rows,
// a version number raised with each write, and an index asked for positions with both.
TEST(ConversationModel, EnumerationTextFormsRoundTripAndMatchExactly) {
    // Every case of every enumeration: its raw value, and back.
    const std::vector<std::string> kinds{"text",     "photo",   "photoAlbum", "voice",        "video",   "videoNote",
                                         "animation", "sticker", "document",   "contact",      "location", "venue",
                                         "linkPreview", "system", "screenCaptureNotice", "card", "burnAfterRead"};
    // ASSERT rather than EXPECT, because the loop indexes both lists with the same i; a shorter
    // case list would otherwise be read past its end. A new kind therefore needs its text here, at
    // the same position.
    ASSERT_EQ(messageKindAllCases().size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto kind = messageKindAllCases()[i];
        EXPECT_EQ(messageKindRawValue(kind), kinds[i]);
        EXPECT_EQ(messageKindFromRawValue(kinds[i]), kind);
    }
    // The loop goes through positions and texts without naming an enumerator. These two lines tie
    // the ends of the list to named cases.
    EXPECT_EQ(messageKindAllCases().front(), MessageKind::text);
    EXPECT_EQ(messageKindAllCases().back(), MessageKind::burnAfterRead);

    // Checks the round trip alone: a text changed the same way in both directions would still pass
    // here.
    for (auto owner : {MessageOwner::mine, MessageOwner::other})
        EXPECT_EQ(messageOwnerFromRawValue(messageOwnerRawValue(owner)), owner);

    // Looked up row by row, not by position, so the order is free. No size is compared either: a
    // status added to the enumeration goes unnoticed until it gets a row.
    const std::vector<std::tuple<MessageStatus, std::string, std::string>> statuses{
        {MessageStatus::queued, "queued", "等待网络"},   {MessageStatus::sending, "sending", "发送中"},
        {MessageStatus::sent, "sent", "已发送"},         {MessageStatus::delivered, "delivered", "已送达"},
        {MessageStatus::read, "read", "已读"},           {MessageStatus::failed, "failed", "发送失败"},
    };
    for (const auto& [status, raw, title] : statuses) {
        EXPECT_EQ(messageStatusRawValue(status), raw);
        EXPECT_EQ(messageStatusFromRawValue(raw), status);
        EXPECT_EQ(messageStatusDisplayTitle(status), title);
    }

    const std::vector<std::tuple<ConversationKind, std::string, std::string>> conversationKinds{
        {ConversationKind::direct, "direct", "私聊"},
        {ConversationKind::discussion, "discussion", "快速讨论"},
        {ConversationKind::group, "group", "群聊"},
        {ConversationKind::system, "system", "系统消息"},
    };
    ASSERT_EQ(conversationKindAllCases().size(), 4u);
    for (std::size_t i = 0; i < conversationKinds.size(); ++i) {
        // The position is checked along with the texts, so reordering the enumeration's cases
        // fails here even when each text still maps correctly.
        const auto& [kind, raw, title] = conversationKinds[i];
        EXPECT_EQ(conversationKindAllCases()[i], kind);
        EXPECT_EQ(conversationKindRawValue(kind), raw);
        EXPECT_EQ(conversationKindFromRawValue(raw), kind);
        EXPECT_EQ(conversationKindTitle(kind), title);
    }

    using K = ConversationPermissionKey;
    const std::vector<std::tuple<K, std::string, std::string>> keys{
        {K::memberInvite, "memberInvite", "允许成员邀请"},
        {K::memberRename, "memberRename", "允许成员修改群名"},
        {K::adminAnnouncementOnly, "adminAnnouncementOnly", "仅管理员发布公告"},
        {K::adminFileManageOnly, "adminFileManageOnly", "仅管理员管理文件"},
        {K::joinApproval, "joinApproval", "入群需要确认"},
        {K::muteAll, "muteAll", "全员禁言"},
    };
    // Guards the indexing below, and fails when a permission is added without a row giving its
    // text and title.
    ASSERT_EQ(conversationPermissionKeyAllCases().size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto& [key, raw, title] = keys[i];
        EXPECT_EQ(conversationPermissionKeyAllCases()[i], key);
        EXPECT_EQ(conversationPermissionKeyID(key), raw);
        EXPECT_EQ(conversationPermissionKeyFromRawValue(raw), key);
        EXPECT_EQ(conversationPermissionKeyTitle(key), title);
    }

    for (auto phase : {CallSessionPhase::idle, CallSessionPhase::active, CallSessionPhase::busy})
        EXPECT_EQ(callSessionPhaseFromRawValue(callSessionPhaseRawValue(phase)), phase);
    // The round trip above never states a text. This line and the next fix one literal for the
    // phase and one for the media kind.
    EXPECT_EQ(callSessionPhaseFromRawValue("busy"), CallSessionPhase::busy);
    EXPECT_EQ(callMediaKindFromRawValue("video"), CallMediaKind::video);
}

TEST(ConversationModel, TextsThatNameNoCaseGiveNothing) {
    // The near misses differ from "photoAlbum" in capitals, an underscore or a space at either
    // end. A lookup that trimmed or ignored case would accept some of them.
    for (const char* raw : {"PhotoAlbum", "photo_album", " photoAlbum", "photoAlbum ", "", "PHOTOALBUM"})
        EXPECT_FALSE(messageKindFromRawValue(raw)) << raw;
    EXPECT_FALSE(messageOwnerFromRawValue("Mine"));
    // A match among the refusals: the exact lower-case text still finds its case.
    EXPECT_EQ(messageStatusFromRawValue("read"), MessageStatus::read);
    for (const char* raw : {"Group", "groups", ""}) EXPECT_FALSE(conversationKindFromRawValue(raw)) << raw;
    EXPECT_FALSE(conversationPermissionKeyFromRawValue("MuteAll"));
    // The voice case exists, yet "audio" is no other name for it.
    for (const char* raw : {"Video", "", "audio"}) EXPECT_FALSE(callMediaKindFromRawValue(raw)) << raw;
    EXPECT_FALSE(callSessionPhaseFromRawValue("Busy"));
}

// Fields not named here keep their defaults, so a test sets what it needs afterwards. Two calls
// with the same arguments still give unequal records, since the request id differs.
ChatMessage message(MessageKind kind, std::string text) {
    return ChatMessage{.id = 1, .conversationID = 2, .kind = kind, .owner = MessageOwner::mine, .text = std::move(text)};
}

TEST(ConversationModel, PreviewTextByKind) {
    // Texts such as "ignored" and "x" stand where the preview must drop the message's text. An
    // empty voice text still leaves the space after the label.
    const std::vector<std::tuple<MessageKind, std::string, std::string>> cases{
        {MessageKind::text, "你好 | there", "你好 | there"},
        {MessageKind::photo, "ignored", "[图片]"},
        {MessageKind::photoAlbum, "ignored", "[图片]"},
        {MessageKind::voice, "0:05", "[语音] 0:05"},
        {MessageKind::voice, "", "[语音] "},
        {MessageKind::video, "x", "[视频]"},
        {MessageKind::videoNote, "x", "[视频]"},
        {MessageKind::animation, "x", "[动画]"},
        {MessageKind::sticker, "x", "[贴纸]"},
        {MessageKind::document, "a.pdf", "[文件] a.pdf"},
        {MessageKind::contact, "Bob", "[名片] Bob"},
        {MessageKind::location, "x", "[位置]"},
        {MessageKind::venue, "Cafe", "[地点] Cafe"},
        {MessageKind::linkPreview, "site", "[链接] site"},
        {MessageKind::system, "欢迎", "欢迎"},
        {MessageKind::screenCaptureNotice, "Bob 截图了", "screenshot_notice:Bob 截图了"},
        {MessageKind::card, "卡", "[卡片] 卡"},
        {MessageKind::burnAfterRead, "secret", "[阅后即焚消息]"},
    };
    for (const auto& [kind, text, preview] : cases) EXPECT_EQ(message(kind, text).previewText(), preview) << text;

    // An album counts only the images kept on this device, and only from two on.
    auto album = message(MessageKind::photoAlbum, "");
    for (auto [images, preview] : std::vector<std::pair<std::optional<std::size_t>, std::string>>{
             {std::nullopt, "[图片]"}, {0, "[图片]"}, {1, "[图片]"}, {3, "[图片] 3 张"}}) {
        // Zero images gives an optional holding an empty list, which is not the same input as no
        // list at all, yet both must give the plain label. The bytes of the images play no part;
        // three one-byte entries give "[图片] 3 张".
        album.localAlbumPhotoData = images ? std::optional(std::vector<Bytes>(*images, Bytes{1})) : std::nullopt;
        EXPECT_EQ(album.previewText(), preview);
    }
}

TEST(ConversationModel, SnapshotSignatureJoinsSixFactsAndNothingElse) {
    auto m = message(MessageKind::text, "hi");
    // Status is one of the joined parts, so it is set explicitly instead of relying on the
    // record's default.
    m.status = MessageStatus::sent;
    EXPECT_EQ(m.snapshotSignature(), "mine|text|sent|hi|burn:0|deleted:false");
    // The kind stays text, so the timer shows up in the signature while the preview still gives
    // the words.
    m.burnAfterReadSeconds = 10;
    EXPECT_EQ(m.previewText(), "hi") << "only the burn kind hides content";
    EXPECT_EQ(m.snapshotSignature(), "mine|text|sent|hi|burn:10|deleted:false");
    // Id, sequence number and edit time change the record but not its signature. Equal signatures
    // therefore don't prove that two records are equal, or even that they are the same message.
    auto other = m;
    other.id = 99;
    other.seq = 7;
    other.editedAt = Date(5);
    EXPECT_EQ(other.snapshotSignature(), m.snapshotSignature());
    EXPECT_NE(other, m);
    // A timer of zero and no timer both come out as "burn:0". The copy still held 10 from above,
    // so it has to be reset first.
    m.burnAfterReadSeconds = 0;
    other.burnAfterReadSeconds.reset();
    EXPECT_EQ(m.snapshotSignature(), other.snapshotSignature());
}

TEST(ConversationModel, RecordsAreEqualOnlyWhenEveryFieldIs) {
    auto a = message(MessageKind::text, "x");
    auto b = message(MessageKind::text, "x");
    EXPECT_NE(a.clientRequestID, b.clientRequestID) << "each record draws its own request id";
    EXPECT_EQ(a.clientRequestID.size(), 36u);
    EXPECT_NE(a, b);
    // With the request id copied over, nothing else differs, which shows it was the sole cause of
    // the inequality.
    b.clientRequestID = a.clientRequestID;
    EXPECT_EQ(a, b);
    // Bytes held on the device count in equality, although they are no part of the message's text
    // or status.
    b.localPhotoData = Bytes{1};
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.voiceContentKey || a.voiceObjectRef || a.voiceDurationMs);

    ChatMessage::PhotoSizeRef r1{"m", "obj", 10, 20, 300, Bytes{1, 2}};
    auto r2 = r1;
    EXPECT_EQ(r1, r2);
    // Equal values must hash alike or an unordered set would keep both. The reverse is not asked:
    // unequal values may share a hash.
    EXPECT_EQ(std::hash<ChatMessage::PhotoSizeRef>{}(r1), std::hash<ChatMessage::PhotoSizeRef>{}(r2));
    // Same length and same first byte, so the comparison has to read the key's contents to the
    // end.
    r2.contentKey = Bytes{1, 3};
    EXPECT_NE(r1, r2);
    // r1 goes in twice and is kept once; r2 differs in its key alone and stays beside it.
    std::unordered_set<ChatMessage::PhotoSizeRef> set{r1, r2, r1};
    EXPECT_EQ(set.size(), 2u);

    // The fields left out show their defaults below; a direct chat made this way already counts
    // two members.
    ConversationSummary s{.id = 1, .kind = ConversationKind::direct, .title = "A", .preview = "p", .lastMessageAt = Date(1), .avatarKey = "k"};
    EXPECT_EQ(s.peerUserID, 0);
    EXPECT_EQ(s.unreadCount, 0);
    EXPECT_FALSE(s.isPinned || s.isMuted || s.isGroup);
    EXPECT_EQ(s.memberCount, 2);
    EXPECT_EQ(s.avatarURL, "");
    // Each change is applied to a fresh copy, so one field at a time is responsible for the
    // inequality. The id stays equal throughout: the same conversation can have unequal summaries.
    for (auto change : std::vector<std::function<void(ConversationSummary&)>>{
             [](auto& x) { x.preview = "q"; }, [](auto& x) { x.unreadCount = 1; }, [](auto& x) { x.lastMessageAt = Date(2); }}) {
        auto t = s;
        change(t);
        EXPECT_NE(t, s);
        EXPECT_EQ(t.id, s.id);
    }

    StickerAsset sticker{"a", "t", "x", "s", "p", {"1", "2"}};
    EXPECT_FALSE(sticker.isAICandidate);
    auto reordered = sticker;
    // The same keywords in another order make a different sticker, and the asset ids of a pack
    // behave alike. Code that rebuilds these lists must keep their order to compare equal.
    reordered.keywords = {"2", "1"};
    EXPECT_NE(sticker, reordered);
    StickerPack pack{"p", "t", "s", "c", {"a", "b"}, true};
    auto pack2 = pack;
    pack2.assetIDs = {"b", "a"};
    EXPECT_NE(pack, pack2);

    // Filled by position: a field inserted into the middle of the struct would shift the values
    // after it, and neighbouring flags would do so without a compile error.
    CallSession call{"id", 1, CallMediaKind::voice, CallSessionPhase::active, std::nullopt, std::nullopt, false, true, false, false};
    auto muted = call;
    muted.isMuted = true;
    EXPECT_NE(call, muted);
    EXPECT_NE(CallSystemPlan::prototype(), CallSystemPlan::productionIncomingCalls());
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ((CallSystemPlan{CallSystemIntegration::callKitAndVoIPPush, true, true, true, true}),
              CallSystemPlan::productionIncomingCalls());
}

TEST(ConversationModel, VoiceRecorderStatesCompareCaseAndSeconds) {
    // Equal seconds with different cases, then equal cases with different seconds: either
    // difference is enough.
    EXPECT_NE(VoiceRecorderState::recording(3), VoiceRecorderState::locked(3));
    EXPECT_NE(VoiceRecorderState::recording(3), VoiceRecorderState::recording(4));
    EXPECT_EQ(VoiceRecorderState::stopped(2), VoiceRecorderState::stopped(2));
    // States that carry no time answer zero, so a caller can ask for the seconds without checking
    // the case first.
    for (auto s : {VoiceRecorderState::idle(), VoiceRecorderState::cancelled(), VoiceRecorderState::transcribeRequested()})
        EXPECT_EQ(s.elapsedSeconds(), 0);
    EXPECT_EQ(VoiceRecorderState::locked(5).elapsedSeconds(), 5);
}

TEST(ConversationModel, ConnectionStateTable) {
    using S = ChatConnectionState;
    using T = ChatConnectionTone;
    // The rows below are filled by position, so the three flags must stay in the order banner,
    // retry, send.
    struct Row {
        S state;
        std::string title, detail, symbol;
        T tone;
        bool banner, retry, send;
    };
    // Syncing shows a banner yet allows sending, while connecting does not. An empty failure text
    // falls back to the standard detail, but two spaces are kept as given: the test is for
    // emptiness, not for blank text.
    const std::vector<Row> rows{
        {S::online(), "已连接", "消息会实时收发", "checkmark.circle.fill", T::success, false, false, true},
        {S::connecting(), "正在连接", "正在恢复消息通路", "arrow.triangle.2.circlepath", T::neutral, true, false, false},
        {S::syncing(), "正在同步", "正在拉取离线期间的新消息", "icloud.and.arrow.down", T::neutral, true, false, true},
        {S::offline(), "网络不可用", "新消息会先保存在本机，恢复后自动发送", "wifi.slash", T::warning, true, true, false},
        {S::serverUnavailable(), "服务暂不可用", "服务器暂时无法连接，可稍后重试", "exclamationmark.icloud.fill", T::danger, true, true, false},
        {S::syncFailed(""), "同步失败", "部分消息可能未同步完成", "exclamationmark.triangle.fill", T::danger, true, true, false},
        {S::syncFailed("断网了"), "同步失败", "断网了", "exclamationmark.triangle.fill", T::danger, true, true, false},
        {S::syncFailed("  "), "同步失败", "  ", "exclamationmark.triangle.fill", T::danger, true, true, false},
    };
    for (const auto& r : rows) {
        // Three rows share the title "同步失败", so the detail is added to tell them apart in a
        // failure.
        SCOPED_TRACE(r.title + "/" + r.detail);
        EXPECT_EQ(r.state.title(), r.title);
        EXPECT_EQ(r.state.detail(), r.detail);
        EXPECT_EQ(r.state.symbolName(), r.symbol);
        EXPECT_EQ(r.state.tone(), r.tone);
        EXPECT_EQ(r.state.isVisibleBanner(), r.banner);
        EXPECT_EQ(r.state.isRetryable(), r.retry);
        EXPECT_EQ(r.state.allowsImmediateSend(), r.send);
    }
    EXPECT_EQ(S::syncFailed("a"), S::syncFailed("a"));
    // The failure text is part of the state's value, so a new reason counts as a change of state
    // even under the same title.
    EXPECT_NE(S::syncFailed("a"), S::syncFailed("b"));
    EXPECT_NE(S::syncFailed(""), S::offline());

    // No text and an empty text are different values here.
    EXPECT_NE((ChatSyncSummary{std::nullopt, 0, std::nullopt}), (ChatSyncSummary{std::nullopt, 0, std::string()}));
    EXPECT_NE((ChatSyncSummary{std::nullopt, 1, std::nullopt}), (ChatSyncSummary{std::nullopt, 2, std::nullopt}));
    EXPECT_EQ((ChatSyncSummary{Date(3), 1, "x"}), (ChatSyncSummary{Date(3), 1, "x"}));
}

TEST(ConversationModel, VoiceDurationFormat) {
    // Minutes run on past the hour, so 3600 gives "60:00". Negative input is not clamped: -5 gives
    // "0:-5", as truncating division leaves 0 minutes and a remainder of -5.
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {0, "0:00"}, {5, "0:05"}, {59, "0:59"}, {60, "1:00"}, {65, "1:05"}, {80, "1:20"},
        {3599, "59:59"}, {3600, "60:00"}, {-5, "0:-5"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(ConversationStore::formatVoiceDuration(seconds), text) << seconds;
}

} // namespace
} // namespace zuno

namespace {
// Carries nothing but an id, which shows that the index needs no other field of a row.
struct IdRow {
    std::int64_t id;
};
} // namespace

// Lookups stay right across every kind of write: rows edited in place, added at the end or in
// the middle, and removed, and ids never held.
TEST(ConversationModel, IdPositionsFollowTheirListThroughEveryKindOfWrite) {
    std::vector<IdRow> rows{{10}, {20}, {30}};
    std::uint64_t version = 1;
    zuno::IdPositions positions;
    // Captures by reference, so a lookup sees the list and version as they are at that moment. The
    // version has to be raised after a write and before the next lookup, as that is how the index
    // is told of a change.
    auto at = [&](std::int64_t id) { return positions.find(rows, version, id); };
    EXPECT_EQ(at(20), 1u);
    EXPECT_EQ(at(99), std::nullopt);
    // The rows keep their ids and places; the version alone moves, as it would after a change to a
    // row's other fields.
    ++version;  // edited in place
    EXPECT_EQ(at(30), 2u);
    EXPECT_EQ(at(99), std::nullopt) << "an id never held, looked for along the list";
    // The index is not told of this row separately; it has to find it from the list and the new
    // version.
    rows.push_back({40});
    ++version;
    EXPECT_EQ(at(40), 3u) << "an id added at the end";
    // The list is now 5, 10, 20, 30, 40, so 30 moves from position 2 to 3 and a remembered
    // position would be wrong.
    rows.insert(rows.begin(), IdRow{5});
    ++version;
    EXPECT_EQ(at(30), 3u) << "moved by a row put before it";
    EXPECT_EQ(at(5), 0u);
    // Takes out 10 and leaves 5, 20, 30, 40. Rows behind the gap move up: 40 goes from position 4
    // to 3.
    rows.erase(rows.begin() + 1);
    ++version;
    EXPECT_EQ(at(10), std::nullopt) << "removed";
    EXPECT_EQ(at(40), 3u);
    EXPECT_EQ(at(20), 1u);
}

// A row added at the end and told to the index is found without building the index again, even
// where edits in place left it stale; what the stale index answers stays right.
TEST(ConversationModel, IdPositionsLearnARowAddedAtTheEndWithoutARebuild) {
    std::vector<IdRow> rows{{10}, {20}, {30}};
    std::uint64_t version = 1;
    zuno::IdPositions positions;
    auto at = [&](std::int64_t id) { return positions.find(rows, version, id); };
    ASSERT_EQ(at(20), 1u);
    // Read after the first lookup, so the checks below count builds from here and don't depend on
    // how many the start took.
    const auto built = positions.builds();
    for (const bool editedFirst : {false, true}) {
        SCOPED_TRACE(editedFirst ? "after an edit in place" : "current");
        // Raises the version without telling the index, which is what makes it stale for the
        // second pass.
        if (editedFirst) ++version;
        const std::int64_t added = rows.back().id + 10;
        rows.push_back({added});
        // Called after the row is in the list, with the raised version and the row's own position.
        // The first pass adds 40 at position 3, the second adds 50 at position 4.
        positions.noteInserted(rows, ++version, rows.size() - 1);
        EXPECT_EQ(at(added), rows.size() - 1);
        // An older row is asked for as well: learning the new one must not cost the positions
        // already known.
        EXPECT_EQ(at(10), 0u);
        EXPECT_EQ(positions.builds(), built);
    }
    // A row put in before others moves them: a stale index does not guess, it builds again.
    ++version;
    // The list becomes 5, 10, 20, 30, 40, 50, so 50 moves from position 4 to 5.
    rows.insert(rows.begin(), IdRow{5});
    positions.noteInserted(rows, ++version, 0);
    EXPECT_EQ(at(5), 0u);
    EXPECT_EQ(at(50), 5u);
    // Two lookups, one build: the first one's work serves the second, as the version has not moved
    // in between.
    EXPECT_EQ(positions.builds(), built + 1);
}
