#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// The signed-in account as the account server reports it ("user"/"account_info").
struct AccountInfo {
    struct LoginMethodInfo {
        std::string provider;
        std::string email;
        std::string subjectID;
        bool operator==(const LoginMethodInfo&) const = default;
    };

    std::string email;
    bool emailVerified = false;
    bool hasPassword = false;
    std::string username;
    std::string nickname;
    std::string avatarURL;
    std::string bio;
    std::vector<LoginMethodInfo> loginMethods;

    // Decodes the answer's data; ZunoError::payload("AccountInfo decode: ...") when it does not read.
    static AccountInfo decode(ByteView data);

    bool hasLoginMethod(std::string_view provider) const;
    // Whether at least two linked methods stay usable (an "email" link only with a password).
    bool canUnbind(std::string_view provider) const;
};

} // namespace zuno
