/*
 * Counts accepted friendships through an inner join, so a friendship whose user row is not stored
 * is left out.
 */
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

std::int64_t LocalDatabase::contactCount() {
    return db_->read([&] {
        auto& st = db_->prepared("SELECT COUNT(*) FROM users u JOIN friendships f ON f.friend_id = u.user_id WHERE f.status = 1");
        std::int64_t count = st.step() ? st.int64At(0) : 0;
        st.reset();
        return count;
    });
}

} // namespace zuno
