#pragma once
#include <memory>
#include <string>

#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

class ZunoClient;

// Fetches a stored media body with one whole-object call and opens it under its content key.
// Holds the client weakly; create one per fetch. Runs on the caller's executor (the client's).
class ChunkedDownloader {
public:
    explicit ChunkedDownloader(std::weak_ptr<ZunoClient> client) : client_(std::move(client)) {}

    // The opened plaintext; the cipher's error when the bytes do not open under the key.
    Task<Bytes> fetch(std::string objectRef, Bytes key);

private:
    std::weak_ptr<ZunoClient> client_;
};

} // namespace zuno
