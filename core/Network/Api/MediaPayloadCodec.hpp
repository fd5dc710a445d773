#pragma once
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Network/Api/MediaPipelineRecords.hpp"
#include "platform/foundation/Bytes.hpp"

// Writers of the payloads non-text messages carry: the media payload (photos, albums, voice clips,
// videos, documents) and the location payload. Content keys are written as their raw bytes.
namespace zuno::api {

Bytes encodePhotoMediaPayload(std::int32_t kind, const std::vector<std::pair<PhotoSizeOutput, ChunkedUploadResult>>& sizes,
                              ByteView contentKey, ByteView strippedThumb);
Bytes encodeAlbumMediaPayload(const std::vector<MediaPipelineResult>& items, ByteView sharedKey);
Bytes encodeVoiceMediaPayload(std::string_view blobID, ByteView contentKey, std::int32_t durationMs, std::int64_t fileSize);
// Needs at least one rendition in `result.pairedSizes`; without one it writes an empty size list.
Bytes encodeVideoMediaPayload(const MediaPipelineResult& result);
Bytes encodeDocumentMediaPayload(std::string_view objectRef, ByteView contentKey, std::string_view filename,
                                 std::string_view mime, std::int64_t byteSize);
// Coordinates in degrees; non-finite or out-of-range products are saturated.
Bytes encodeLocationPayload(double lat, double lng, std::string_view title, std::string_view address);

} // namespace zuno::api
