// Topic strings arrive in pushed events: a conversation topic gives its id only for
// "conv:" and one decimal number, which reads back from the topic made for it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Messaging/BinlogEvent.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view topic(reinterpret_cast<const char*>(data), size);
    const auto id = zuno::BinlogEvent::parseConversationID(topic);
    if (!id) return 0;
    if (!topic.starts_with("conv:")) __builtin_trap();
    if (zuno::BinlogEvent::parseConversationID("conv:" + std::to_string(*id)) != id) __builtin_trap();
    return 0;
}
