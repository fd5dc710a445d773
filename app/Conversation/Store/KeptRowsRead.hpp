#pragma once
#include <exception>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/foundation/Log.hpp"

namespace zuno {

// Reads what the store kept in the user's database at attach; a read that fails is logged and
// leaves the store as it was (nothing kept is worth failing the chats for).
template <class Read>
std::optional<std::invoke_result_t<Read>> readKeptRows(const char* what, Read read) {
    try {
        return read();
    } catch (const std::exception& e) {
        logLine(std::string("[ConversationStore] could not read the ") + what + ": " + escapeForLog(e.what()));
        return std::nullopt;
    }
}

} // namespace zuno
