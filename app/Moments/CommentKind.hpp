#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace zuno {

// What a comment holds.
enum class CommentKind { text, image, video, voice };

inline constexpr std::array<CommentKind, 4> allCommentKinds{CommentKind::text, CommentKind::image, CommentKind::video,
                                                            CommentKind::voice};

std::string_view rawValue(CommentKind kind) noexcept;
// Exact and case-sensitive; any other text is none.
std::optional<CommentKind> commentKindFromRaw(std::string_view raw) noexcept;

} // namespace zuno
