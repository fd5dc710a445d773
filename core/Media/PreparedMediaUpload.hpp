#pragma once
#include <cstdint>
#include <filesystem>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// What an upload sends: the encrypted body file and the JSON header and envelopes.
struct PreparedMediaUpload {
    std::filesystem::path encryptedBodyURL;
    Bytes encryptedHeader;
    std::int32_t headerVersion = 1;
    Bytes processorEnvelope; // empty when no processor envelope is required
    Bytes momentEnvelope;
    bool operator==(const PreparedMediaUpload&) const = default;
};

} // namespace zuno
