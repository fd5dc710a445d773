#pragma once
#include <cstdint>

#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Turns a downloaded media body into its plaintext.
class MediaDownloadDecrypting {
public:
    virtual ~MediaDownloadDecrypting() = default;
    virtual Task<Bytes> decrypt(Bytes data, std::int64_t mediaFileID, std::int64_t momentID) = 0;
};

} // namespace zuno
