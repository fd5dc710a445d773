/*
 * Maps each kind of scanned text to what the screen shows and does, and filters out immediate
 * repeats.
 */
#include "app/Me/ScannedCodeRoute.hpp"

#include "app/Conversation/List/NewChatRules.hpp"

namespace zuno {

ScannedCodeRoute scannedCodeRoute(std::string_view text) {
    using Kind = newChat::ScannedCodeKind;
    switch (newChat::scannedCodeKind(text)) {
    case Kind::user: return {"已识别好友码", std::nullopt, true};
    case Kind::group: return {"已识别群二维码", "群二维码入口暂未接入服务端", false};
    case Kind::miniProgram:
    case Kind::web: return {"已识别二维码", "该二维码不是好友添加码", false};
    case Kind::unknown: break;
    }
    return {"二维码格式不支持", "无法识别为 Zunora 二维码", false};
}

std::optional<ScannedCodeRoute> ScannedCodeRouter::route(std::string_view text) {
    // Only the last text is remembered: A, B, A gives three routes, A, A one. The payload starts
    // empty, so an empty first text has no route.
    if (text == payload) return std::nullopt;
    payload = std::string(text);
    return scannedCodeRoute(text);
}

} // namespace zuno
