#pragma once
#include "core/Media/MediaDownloadDecrypting.hpp"

namespace zuno {

// Hands the downloaded bytes back unchanged, for bodies that are stored unencrypted.
class PassthroughMediaDownloadDecryptor : public MediaDownloadDecrypting {
public:
    Task<Bytes> decrypt(Bytes data, std::int64_t, std::int64_t) override { co_return data; }
};

} // namespace zuno
