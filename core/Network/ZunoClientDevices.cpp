// The account's devices.
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Network/Api/SocialCodec.hpp"
#include "core/Network/Api/TypedCall.hpp"
#include "core/Network/ZunoClient.hpp"

namespace zuno {

// Registers, lists and revokes the account's devices, each through one typed call whose failure
// reaches the caller as an exception.
Task<void> ZunoClient::registerDevice(std::string pushToken, std::int32_t platform) {
    co_await api::typedCall(*this, "device", "register", api::encodeRegisterDeviceReq(pushToken, platform),
                            "device.register");
}

// The request body is empty, so the call itself carries no filter.
Task<std::vector<DeviceSummary>> ZunoClient::listDevices() {
    auto response = co_await api::typedCall(*this, "device", "list", Bytes(), "device.list");
    co_return api::decodeDeviceList(response.data);
}

// The body is just the encoded device ID, with no reply decoded.
Task<void> ZunoClient::revokeDevice(std::int64_t deviceID) {
    co_await api::typedCall(*this, "device", "revoke", BinlogCodec::encodeInt64(deviceID), "device.revoke");
}

} // namespace zuno
