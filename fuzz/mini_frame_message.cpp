// What the app page forwards from a program's frame is the frame's to choose: only a bridge
// envelope or a navigation within the size is taken, and what is taken is a request object the
// bridge can read or an address.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/MiniProgram/MiniBridge.hpp"
#include "app/MiniProgram/MiniFrameMessage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t limit = 4096;
    const auto navigation = zuno::decodeMiniFrameNavigation(text, limit);
    if (navigation && size > limit) __builtin_trap();
    const auto body = zuno::decodeMiniFrameMessage(text, limit);
    if (!body) return 0;
    if (navigation) __builtin_trap(); // one message is one thing
    if (size > limit || !body->is_object()) __builtin_trap();
    // Whatever the bridge takes from it, it can answer as a receiver call the page gets back whole.
    if (auto request = zuno::MiniBridge::requestFrom(*body)) {
        const auto answer = zuno::MiniBridge::serializeResponse(request->randomID, true, request->args, std::nullopt);
        const auto payload = zuno::miniReceiverPayload(answer);
        if (!payload || nlohmann::json::parse(*payload, nullptr, false).is_discarded()) __builtin_trap();
    }
    return 0;
}
