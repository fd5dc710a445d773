#pragma once
#include <memory>

#include "core/Messaging/SendDraft.hpp"
#include "core/Network/Api/MomentRecords.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/Asio.hpp"

namespace zuno {

// The two server calls the runtime parts make. The session's ZunoClient serves them
// (ZunoClientRuntimeClient); tests give a scripted one.
class RuntimeClient {
public:
    virtual ~RuntimeClient() = default;
    virtual Task<SendResult> sendText(SendDraft draft) = 0;
    virtual Task<PostMomentResult> postMoment(PostMomentRequest request) = 0;
};

// RuntimeClient over the session's one ZunoClient, which it shares and never closes.
class ZunoClientRuntimeClient : public RuntimeClient {
public:
    explicit ZunoClientRuntimeClient(std::shared_ptr<ZunoClient> client) : client_(std::move(client)) {}
    Task<SendResult> sendText(SendDraft draft) override;
    Task<PostMomentResult> postMoment(PostMomentRequest request) override;
    const std::shared_ptr<ZunoClient>& client() const { return client_; }

private:
    std::shared_ptr<ZunoClient> client_;
};

} // namespace zuno
