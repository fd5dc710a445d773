// Notification payloads come from outside: decode the bytes as JSON, then read kind and object id.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/Push/PushPayloadParser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Parse without exceptions; a document that is not JSON gives a discarded value.
    const auto payload = nlohmann::json::parse(data, data + size, nullptr, false);
    if (payload.is_discarded()) return 0;
    const auto parsed = zuno::PushPayloadParser::parse(payload);
    // A result always comes from a text kind under "kind".
    if (parsed && !payload.at("kind").is_string()) __builtin_trap();
    // The decimal-text path on its own, with the whole input as the id text.
    nlohmann::json asText = nlohmann::json::object();
    asText["kind"] = "k";
    asText["object_id"] = std::string(reinterpret_cast<const char*>(data), size);
    (void)zuno::PushPayloadParser::parse(asText);
    return 0;
}
