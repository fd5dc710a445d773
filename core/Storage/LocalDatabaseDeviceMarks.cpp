// What the user set for conversations on this device and no server row carries: pins, mutes, the
// times it made conversations and the groups they left.
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

// A conversation without a row here has no marks and is absent from the result. Both flags are
// stored as integers, and anything but 0 reads as true.
std::vector<DBConversationMarks> LocalDatabase::conversationMarks() {
    return db_->read([&] {
        auto& st = db_->prepared(
            "SELECT conversation_id, is_pinned, is_muted, made_at_ms FROM conversation_marks ORDER BY conversation_id");
        std::vector<DBConversationMarks> rows;
        while (st.step())
            rows.push_back(DBConversationMarks{.conversationId = st.int64At(0), .isPinned = st.int64At(1) != 0,
                                               .isMuted = st.int64At(2) != 0, .madeAtMs = st.int64At(3)});
        st.reset();
        return rows;
    });
}

// The whole row is replaced, with no merging of single fields. To change one mark, pass the others
// with their current values: keeping a pin with isMuted false on a muted conversation also unmutes
// it, and madeAtMs is overwritten in the same way.
void LocalDatabase::keepConversationMarks(const DBConversationMarks& marks) {
    db_->write([&] {
        db_->run("INSERT INTO conversation_marks (conversation_id, is_pinned, is_muted, made_at_ms) VALUES (?, ?, ?, ?) "
                 "ON CONFLICT (conversation_id) DO UPDATE SET is_pinned = excluded.is_pinned, is_muted = excluded.is_muted, "
                 "made_at_ms = excluded.made_at_ms",
                 {sql::integer(marks.conversationId), sql::boolean(marks.isPinned), sql::boolean(marks.isMuted),
                  sql::integer(marks.madeAtMs)});
    });
}

// Ordered by conversation id, not by the time the groups were left.
std::vector<DBLeftGroup> LocalDatabase::leftGroups() {
    return db_->read([&] {
        auto& st = db_->prepared("SELECT conversation_id, left_at_ms, member_count FROM left_groups ORDER BY conversation_id");
        std::vector<DBLeftGroup> rows;
        while (st.step())
            rows.push_back(DBLeftGroup{.conversationId = st.int64At(0), .leftAtMs = st.int64At(1), .memberCount = st.int64At(2)});
        st.reset();
        return rows;
    });
}

// The latest note wins on both values: a group noted with 5 members and later with 3 ends as one
// row with 3 and the later call's leftAtMs.
void LocalDatabase::noteLeftGroup(const DBLeftGroup& group) {
    db_->write([&] {
        db_->run("INSERT INTO left_groups (conversation_id, left_at_ms, member_count) VALUES (?, ?, ?) "
                 "ON CONFLICT (conversation_id) DO UPDATE SET left_at_ms = excluded.left_at_ms, "
                 "member_count = excluded.member_count",
                 {sql::integer(group.conversationId), sql::integer(group.leftAtMs), sql::integer(group.memberCount)});
    });
}

// Forgetting a group that was never noted deletes nothing and is not an error.
void LocalDatabase::forgetLeftGroup(std::int64_t conversationId) {
    db_->write([&] { db_->run("DELETE FROM left_groups WHERE conversation_id = ?", {sql::integer(conversationId)}); });
}

} // namespace zuno
