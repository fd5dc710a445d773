/*
 * Turns the error of a failed leave or dissolve into one notice, testing for an expired login
 * first, then the refusal codes, and ending with a retry hint.
 */
#include "app/Conversation/Store/GroupActionFailure.hpp"

#include "core/Messaging/ZunoError.hpp"

namespace zuno {

std::string groupActionFailureText(GroupAction action, const std::exception& error) {
    const std::string failed = action == GroupAction::leave ? "退出群聊失败" : "解散群聊失败";
    const auto* z = dynamic_cast<const ZunoError*>(&error);
    if (z && z->is<ZunoError::Auth>()) return failed + "：登录状态失效，请重新登录。";
    // With an error that is no ZunoError, z and so s are null, and the retry hint is returned, as
    // for a code of 500.
    if (const auto* s = z ? z->as<ZunoError::Server>() : nullptr; s && s->code >= 400 && s->code < 500) {
        if (s->code == 404) return failed + "：此群聊已不存在。";
        if (s->code == 403)
            return action == GroupAction::leave ? failed + "：你已不在此群聊中。" : failed + "：只有群主可以解散群聊。";
        return failed + "：服务器拒绝了此操作。";
    }
    return failed + "，请稍后重试。";
}

} // namespace zuno
