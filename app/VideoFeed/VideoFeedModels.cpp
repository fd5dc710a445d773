/*
 * Converts playback phases and upload stages to and from their text names. Each enum has one
 * constant table, and both directions of its conversion read that same table, so a changed
 * spelling takes effect for writing and parsing together. The parsing functions return an
 * optional, so callers have to handle text that gives no case.
 */
#include "app/VideoFeed/VideoFeedModels.hpp"

#include "app/Conversation/RawValueTable.hpp"

namespace zuno {

namespace {
using P = VideoPlaybackPhase;
// The count in the type matches the nine phases of the enum; a new phase needs its own row here
// and a higher count.
constexpr RawValueTable<P, 9> kPhases{{{P::idle, "idle"},
                                       {P::loadingPlaylist, "loadingPlaylist"},
                                       {P::fetchingKey, "fetchingKey"},
                                       {P::buffering, "buffering"},
                                       {P::playing, "playing"},
                                       {P::paused, "paused"},
                                       {P::seeking, "seeking"},
                                       {P::ended, "ended"},
                                       {P::failedSkip, "failedSkip"}}};
using S = UploadStage;
// Also nine rows, one for each stage, with both failure stages at the end; enum, rows and count
// have to change together.
constexpr RawValueTable<S, 9> kStages{{{S::draft, "draft"},
                                       {S::encoding, "encoding"},
                                       {S::presigning, "presigning"},
                                       {S::uploading, "uploading"},
                                       {S::confirming, "confirming"},
                                       {S::transcoding, "transcoding"},
                                       {S::ready, "ready"},
                                       {S::failedRetryable, "failedRetryable"},
                                       {S::failedBlocking, "failedBlocking"}}};
} // namespace

std::string_view rawValue(VideoPlaybackPhase phase) noexcept { return rawValueIn(kPhases, phase); }
std::optional<VideoPlaybackPhase> videoPlaybackPhaseFromRaw(std::string_view raw) noexcept { return caseIn(kPhases, raw); }
std::string_view rawValue(UploadStage stage) noexcept { return rawValueIn(kStages, stage); }
std::optional<UploadStage> uploadStageFromRaw(std::string_view raw) noexcept { return caseIn(kStages, raw); }

} // namespace zuno
