/*
 * Puts the signed-in client and plain HTTP transfers behind one interface. Profile, friend, cover
 * and media calls are handed on to the client unchanged, while fetch and putFile go straight to
 * the HTTP functions and do not touch it. Errors are not caught here and reach whoever awaits the
 * task.
 */
#include "app/Moments/MomentsAccountService.hpp"

#include <chrono>

#include "core/Network/ZunoClient.hpp"
#include "platform/net/HttpFileUpload.hpp"

namespace zuno::moments {

namespace {

// Applies to fetch and putFile only; the calls through the client do not receive it.
constexpr std::chrono::seconds kTransferTimeout{60};

// The methods are coroutines that reach client_ through this object, so the service must stay
// alive until a started task has finished. Their parameters are taken by value because they have
// to outlast a suspension.
class ClientAccountService final : public MomentsAccountServing {
public:
    explicit ClientAccountService(std::shared_ptr<ZunoClient> client) : client_(std::move(client)) {}
    Task<UserSearchResult> userProfile(std::int64_t userID) override { co_return co_await client_->userProfile(userID); }
    Task<std::vector<FriendSummary>> listFriends() override { co_return co_await client_->listFriends(); }
    Task<MomentCoverResult> momentCover(std::int64_t userID) override { co_return co_await client_->momentCover(userID); }
    Task<void> updateMomentCover(std::int64_t mediaFileID, std::string url) override {
        co_await client_->updateMomentCover(mediaFileID, std::move(url));
    }
    Task<MediaPresignResult> presignMedia(MediaPresignRequest request) override {
        co_return co_await client_->presignMedia(std::move(request));
    }
    Task<MediaStatusResult> confirmMedia(std::int64_t id, std::int64_t sizeBytes, std::string contentType,
                                         std::string sha256) override {
        co_return co_await client_->confirmMedia(id, sizeBytes, std::move(contentType), std::move(sha256));
    }
    Task<HttpResponse> fetch(std::string url) override {
        HttpRequest request;
        request.url = std::move(url);
        const HttpOptions options{kTransferTimeout};
        co_return co_await performHttp(std::move(request), options);
    }
    Task<HttpResponse> putFile(std::string url, std::string contentType, std::filesystem::path file) override {
        HttpFileUploadRequest request;
        request.url = std::move(url);
        request.headers = {{"Content-Type", std::move(contentType)}};
        // Only the path is passed on; the file is not read into memory here, and it must still
        // exist when the upload runs.
        request.bodyFile = std::move(file);
        const HttpOptions options{kTransferTimeout};
        co_return co_await performHttpFileUpload(std::move(request), options);
    }

private:
    std::shared_ptr<ZunoClient> client_;
};

} // namespace

std::shared_ptr<MomentsAccountServing> momentsAccountServing(std::shared_ptr<ZunoClient> client) {
    // The methods use client_ without a check, so a null client must not get into a service;
    // callers test the returned pointer instead.
    if (!client) return nullptr;
    return std::make_shared<ClientAccountService>(std::move(client));
}

} // namespace zuno::moments
