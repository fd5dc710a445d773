// Page requests come from the mini program's own scripts: the bridge takes an object with an
// integral id and a text api, or drops it; what it takes it can always answer as valid JSON.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/MiniProgram/MiniBridge.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<zuno::MiniBridgeRequest> viaBytes;
    try {
        viaBytes = zuno::MiniBridge::deserializeRequest(bytes);
    } catch (const std::exception&) {
    }
    const auto body = nlohmann::json::parse(bytes, nullptr, false);
    std::optional<zuno::MiniBridgeRequest> viaMessage;
    zuno::MiniBridge bridge([&](zuno::MiniBridgeRequest r) { viaMessage = std::move(r); });
    if (!body.is_discarded()) bridge.didReceive("zunoBridge", body);
    if (viaBytes != viaMessage) __builtin_trap();
    if (!viaBytes) return 0;
    if (!viaBytes->args.is_object()) __builtin_trap();

    const std::string prefix = "window.__ZUNO_RECEIVER__(";
    for (const auto& answer : {zuno::MiniBridge::serializeResponse(viaBytes->randomID, true, viaBytes->args, std::nullopt),
                               zuno::MiniBridge::serializeResponse(viaBytes->randomID, false, std::nullopt,
                                                                   zuno::MiniBridgeError(zuno::MiniBridgeErrorCode::invalidArg, viaBytes->api))}) {
        if (!answer.starts_with(prefix) || !answer.ends_with(")")) __builtin_trap();
        const auto inner = nlohmann::json::parse(answer.substr(prefix.size(), answer.size() - prefix.size() - 1), nullptr, false);
        if (inner.is_discarded() || inner.at("random_id").get<std::int64_t>() != viaBytes->randomID) __builtin_trap();
    }
    return 0;
}
