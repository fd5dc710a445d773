/*
 * Turns a connection state into the words, symbol, tone and permissions that go with it. The
 * accessors read one shared table through rowOf, so a state's properties sit together in one row;
 * only detail() may replace the table's text with the state's own.
 */
#include "app/Conversation/ChatConnectionState.hpp"

namespace zuno {

namespace {

// One row of the state table; syncFailed's detail is computed.
struct Row {
    const char* title;
    const char* detail;
    const char* symbol;
    ChatConnectionTone tone;
    bool retryable;
    bool immediateSend;
};

const Row& rowOf(const ChatConnectionState& s) {
    static const Row rows[] = {
        {"已连接", "消息会实时收发", "checkmark.circle.fill", ChatConnectionTone::success, false, true},
        {"正在连接", "正在恢复消息通路", "arrow.triangle.2.circlepath", ChatConnectionTone::neutral, false, false},
        {"正在同步", "正在拉取离线期间的新消息", "icloud.and.arrow.down", ChatConnectionTone::neutral, false, true},
        {"网络不可用", "新消息会先保存在本机，恢复后自动发送", "wifi.slash", ChatConnectionTone::warning, true, false},
        {"服务暂不可用", "服务器暂时无法连接，可稍后重试", "exclamationmark.icloud.fill", ChatConnectionTone::danger, true, false},
        {"同步失败", "部分消息可能未同步完成", "exclamationmark.triangle.fill", ChatConnectionTone::danger, true, false},
    };
    // The variant's index picks the row, so rows must stay in the order of the alternatives in
    // `Case`: Offline is index 3 and gets "网络不可用". A new alternative needs a row at the same
    // position.
    return rows[s.value.index()];
}

} // namespace

std::string ChatConnectionState::title() const { return rowOf(*this).title; }

std::string ChatConnectionState::detail() const {
    if (auto f = std::get_if<SyncFailed>(&value); f && !f->text.empty()) return f->text;
    return rowOf(*this).detail;
}

std::string ChatConnectionState::symbolName() const { return rowOf(*this).symbol; }
ChatConnectionTone ChatConnectionState::tone() const { return rowOf(*this).tone; }
bool ChatConnectionState::isRetryable() const { return rowOf(*this).retryable; }
bool ChatConnectionState::allowsImmediateSend() const { return rowOf(*this).immediateSend; }

} // namespace zuno
