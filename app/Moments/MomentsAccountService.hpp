#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Network/Api/MediaRecords.hpp"
#include "core/Network/Api/SocialRecords.hpp"
#include "platform/async/Asio.hpp"
#include "platform/net/HttpClient.hpp"

namespace zuno {
class ZunoClient;
}

namespace zuno::moments {

// What the cover, the author profiles and the viewer picker need: the client's profile, friend
// list, cover and presigned-media calls, and plain HTTP transfers without credentials. The client's errors pass through.
class MomentsAccountServing {
public:
    virtual ~MomentsAccountServing() = default;
    virtual Task<UserSearchResult> userProfile(std::int64_t userID) = 0;
    // The signed-in user's friends, in the server's order.
    virtual Task<std::vector<FriendSummary>> listFriends() = 0;
    virtual Task<MomentCoverResult> momentCover(std::int64_t userID) = 0;
    virtual Task<void> updateMomentCover(std::int64_t mediaFileID, std::string url) = 0;
    virtual Task<MediaPresignResult> presignMedia(MediaPresignRequest request) = 0;
    virtual Task<MediaStatusResult> confirmMedia(std::int64_t id, std::int64_t sizeBytes, std::string contentType,
                                                 std::string sha256) = 0;
    // GET of an absolute address; any status is a response.
    virtual Task<HttpResponse> fetch(std::string url) = 0;
    // PUT of a file with one Content-Type header; any status is a response.
    virtual Task<HttpResponse> putFile(std::string url, std::string contentType, std::filesystem::path file) = 0;
};

// The signed-in client with our HTTP client beside it; none for none.
std::shared_ptr<MomentsAccountServing> momentsAccountServing(std::shared_ptr<ZunoClient> client);

} // namespace zuno::moments
