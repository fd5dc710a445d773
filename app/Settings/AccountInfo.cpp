/*
 * Reads the account record from its binary form and answers questions about the linked login
 * methods. Fields carry no names, so the reads must stay in exactly this order.
 */
#include "app/Settings/AccountInfo.hpp"

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Messaging/ZunoError.hpp"

namespace zuno {

AccountInfo AccountInfo::decode(ByteView data) {
    try {
        BinlogReader r(data);
        AccountInfo info;
        info.email = r.readString();
        info.emailVerified = r.readVarint() != 0;
        info.hasPassword = r.readVarint() != 0;
        info.username = r.readString();
        // Entries are appended as they are read, never reserved from the count.
        const std::int64_t count = r.readVarint();
        // Unchecked, a negative count would skip the loop and pass for an account without login
        // methods.
        if (count < 0) throw ZunoError::payload("AccountInfo decode: negative method count");
        for (std::int64_t i = 0; i < count; ++i) {
            LoginMethodInfo m;
            m.provider = r.readString();
            m.email = r.readString();
            m.subjectID = r.readString();
            info.loginMethods.push_back(std::move(m));
        }
        // The profile fields may be left off the end.
        if (!r.isAtEnd()) info.nickname = r.readString();
        // Each trailing field is tested separately, so data ending after the nickname leaves the
        // other two empty.
        if (!r.isAtEnd()) info.avatarURL = r.readString();
        if (!r.isAtEnd()) info.bio = r.readString();
        return info;
    } catch (const BinlogError& e) {
        // Gives callers one error type for data that cannot be read.
        throw ZunoError::payload(std::string("AccountInfo decode: ") + e.what());
    }
}

bool AccountInfo::hasLoginMethod(std::string_view provider) const {
    for (const auto& m : loginMethods)
        if (m.provider == provider) return true;
    return false;
}

// The provider does not enter the count. An "email" link plus one other gives 2 with a password,
// so true, but 1 without, so false.
bool AccountInfo::canUnbind(std::string_view) const {
    int usable = 0;
    for (const auto& m : loginMethods)
        if (m.provider != "email" || hasPassword) ++usable;
    return usable >= 2;
}

} // namespace zuno
