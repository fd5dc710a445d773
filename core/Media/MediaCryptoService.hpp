#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>

#include "core/Media/MediaCryptoServicing.hpp"
#include "core/Media/MediaKeyWrappingProviding.hpp"

namespace zuno {

// The crypto step of an upload: a fresh file key and nonce prefix per file, the chunked body
// written into a private temporary directory (the caller removes it after the upload; a failed
// preparation leaves none), and the header and envelopes that carry the key
// sealed for the owner, the moment key and (videos in scope 3 or 4) the processor key.
// Keeps no mutable state; blocking file work runs on the background pool.
class MediaCryptoService : public MediaCryptoServicing {
public:
    // `tempDirectory` receives the body files; by default defaultTemporaryDirectory().
    explicit MediaCryptoService(std::shared_ptr<MediaKeyWrappingProviding> wrappingKeys,
                                std::filesystem::path tempDirectory = {});

    // The private folder in the app's cache that upload bodies are written to (created 0700).
    static std::filesystem::path defaultTemporaryDirectory();
    // Removes the body files an earlier run left in `directory` (default: the folder above), as
    // a crash or kill in mid-upload does. Call once at start-up, before any upload starts.
    // Returns how many were removed; links are removed, never followed.
    static std::size_t removeLeftoverBodies(std::filesystem::path directory = {});

    Task<std::string> sha256(std::filesystem::path url) override;
    Task<PreparedMediaUpload> prepareForUpload(std::filesystem::path url, std::int32_t fileType, std::int32_t scope) override;

    static bool requiresProcessorEnvelope(std::int32_t fileType, std::int32_t scope) {
        return fileType == 2 && (scope == 3 || scope == 4);
    }

    const std::filesystem::path& tempDirectory() const noexcept { return tempDirectory_; }

private:
    std::shared_ptr<MediaKeyWrappingProviding> wrappingKeys_;
    std::filesystem::path tempDirectory_;
};

} // namespace zuno
