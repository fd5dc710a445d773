/*
 * Abstract interface for hashing a file and preparing its encrypted upload; paths are passed by
 * value, so a suspended coroutine keeps its own copy.
 */
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/Media/PreparedMediaUpload.hpp"
#include "platform/async/Asio.hpp"

namespace zuno {

class MediaCryptoServicing {
public:
    virtual ~MediaCryptoServicing() = default;
    // Lower-case hex SHA-256 of a file's bytes.
    virtual Task<std::string> sha256(std::filesystem::path url) = 0;
    virtual Task<PreparedMediaUpload> prepareForUpload(std::filesystem::path url, std::int32_t fileType, std::int32_t scope) = 0;
};

} // namespace zuno
