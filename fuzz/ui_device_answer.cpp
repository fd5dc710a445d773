#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/wire/DeviceAnswer.hpp"

// Answers to device requests arrive from the browser page over the web host's WebSocket.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    zuno::ui::DeviceAnswerLimits limits;
    auto a = zuno::ui::decodeDeviceAnswer(text, limits);
    if (!a) return 0;
    // What is accepted is within what the host may act on.
    if (size > limits.maxBytes || a->id == 0) __builtin_trap();
    if (a->ok ? !a->error.empty() || !a->message.empty() : !zuno::ui::isValidDeviceName(a->error)) __builtin_trap();
    if (a->message.size() > limits.maxMessageBytes) __builtin_trap();
    // The result goes back out to feature code as text.
    (void)a->value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
