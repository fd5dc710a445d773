/*
 * Converts comment kinds to their raw text and back through one table, so the two directions
 * cannot disagree.
 */
#include "app/Moments/CommentKind.hpp"

#include "app/Conversation/RawValueTable.hpp"

namespace zuno {

namespace {
// A new kind needs a row here, a larger count and a place in allCommentKinds.
constexpr RawValueTable<CommentKind, 4> kKinds{{{CommentKind::text, "text"},
                                                {CommentKind::image, "image"},
                                                {CommentKind::video, "video"},
                                                {CommentKind::voice, "voice"}}};
} // namespace

std::string_view rawValue(CommentKind kind) noexcept { return rawValueIn(kKinds, kind); }
std::optional<CommentKind> commentKindFromRaw(std::string_view raw) noexcept { return caseIn(kKinds, raw); }

} // namespace zuno
