#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/MiniProgram/MiniNetworkProxy.hpp"
#include "app/MiniProgram/MiniProgramModels.hpp"
#include "app/MiniProgram/MiniToastCenter.hpp"
#include "platform/async/Asio.hpp"

namespace zuno {

// What one call came to: ok with an optional result, or not ok with an error.
struct MiniHandlerOutcome {
    bool ok = false;
    std::optional<nlohmann::json> result;
    std::optional<MiniBridgeError> error;
};

// Carries out a call the policy admitted. Everything is made up on the device: no server call,
// no data of the signed-in user. Runs on the main executor.
class MiniBridgeHandlers {
public:
    using Storage = std::map<std::string, std::map<std::string, std::string>>;

    struct Options {
        std::chrono::milliseconds toastDuration{2000};
        std::shared_ptr<MiniToastCenter> toasts = MiniToastCenter::shared();
        std::function<std::int64_t()> nowSeconds;   // empty: the system clock
        std::function<int()> randomUserNumber;      // empty: uniform in 10000...99999
        // What one program may keep: keys, and bytes of its keys and values together.
        std::size_t storageMaxKeys = 1000;
        std::size_t storageMaxBytes = 1024 * 1024;
    };

    explicit MiniBridgeHandlers(std::shared_ptr<MiniNetworkProxy> networkProxy, Storage storage = {});
    MiniBridgeHandlers(std::shared_ptr<MiniNetworkProxy> networkProxy, Storage storage, Options options);

    Task<MiniHandlerOutcome> handle(std::string api, nlohmann::json args, std::string appID);

    const std::shared_ptr<MiniNetworkProxy>& networkProxy() const { return networkProxy_; }
    const Storage& storage() const { return storage_; }

private:
    MiniHandlerOutcome handleAuthRequestUser();
    MiniHandlerOutcome handleAuthGetMiniToken(const std::string& appID);
    Task<MiniHandlerOutcome> handleRequestFetch(nlohmann::json args);
    MiniHandlerOutcome handleStorageGet(const nlohmann::json& args, const std::string& appID);
    MiniHandlerOutcome handleStorageSet(const nlohmann::json& args, const std::string& appID);
    Task<MiniHandlerOutcome> handleUIShowToast(nlohmann::json args);

    std::shared_ptr<MiniNetworkProxy> networkProxy_;
    Storage storage_;
    std::map<std::string, std::size_t> storageBytes_; // per app id, kept with storage_
    Options options_;
};

} // namespace zuno
