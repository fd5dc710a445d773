// Each group's members as the server last listed them, and everyone it ever listed.
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

// The conversation id argument decides where the rows go; the one inside each member is not read.
// An empty list leaves every known member of the group unlisted.
void LocalDatabase::keepGroupMembers(std::int64_t conversationId, const std::vector<DBGroupMember>& members) {
    db_->write([&] {
        // This must come before the inserts, which set listed back to 1 for the members named. Run
        // afterwards, it would unlist the new list too.
        db_->run("UPDATE group_members SET listed = 0 WHERE conversation_id = ?", {sql::integer(conversationId)});
        std::int64_t position = 0;
        // Position counts from 0 in list order. A user named twice keeps the later place: for
        // users 7, 8, 7 the rows end as 8 at 1 and 7 at 2.
        for (const auto& m : members)
            db_->run("INSERT INTO group_members (conversation_id, user_id, position, listed, is_owner, nickname, avatar_url) "
                     "VALUES (?, ?, ?, 1, ?, ?, ?) ON CONFLICT (conversation_id, user_id) DO UPDATE SET "
                     "position = excluded.position, listed = 1, is_owner = excluded.is_owner, "
                     "nickname = excluded.nickname, avatar_url = excluded.avatar_url",
                     {sql::integer(conversationId), sql::integer(m.userId), sql::integer(position++),
                      sql::integer(m.isOwner ? 1 : 0), sql::text(m.nickname), sql::text(m.avatarURL)});
    });
}

// Only the flag changes, so name, avatar and old position stay readable. A later list naming the
// user sets it again.
void LocalDatabase::unlistGroupMember(std::int64_t conversationId, std::int64_t userId) {
    db_->write([&] {
        db_->run("UPDATE group_members SET listed = 0 WHERE conversation_id = ? AND user_id = ?",
                 {sql::integer(conversationId), sql::integer(userId)});
    });
}

std::vector<DBGroupMember> LocalDatabase::groupMembers() {
    return db_->read([&] {
        // Listed members sort before the others within a group. Unlisted rows keep the position of
        // an older list, so two can share one, and user_id settles such ties.
        auto& st = db_->prepared("SELECT conversation_id, user_id, position, listed, is_owner, nickname, avatar_url "
                                 "FROM group_members ORDER BY conversation_id, listed DESC, position, user_id");
        std::vector<DBGroupMember> rows;
        while (st.step())
            rows.push_back(DBGroupMember{.conversationId = st.int64At(0),
                                         .userId = st.int64At(1),
                                         .position = st.int64At(2),
                                         .listed = st.int64At(3) != 0,
                                         .isOwner = st.int64At(4) != 0,
                                         .nickname = st.textAt(5),
                                         .avatarURL = st.textAt(6)});
        st.reset();
        return rows;
    });
}

} // namespace zuno
