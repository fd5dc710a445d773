#pragma once
#include <string>

#include "app/Moments/MomentTime.hpp"
#include "app/Moments/MomentsModels.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// A comment's text with its kind's prefix: "[图片] ", "[视频] ", "[语音] " or none for text.
std::string momentCommentText(const moments::MomentComment& comment);

// The small upward pointer over the social block and beside the action panel.
ui::View Triangle(const ui::Color& fill, double width, double height);

// The likes and up to four comments under a post, on a tinted block with a pointer; nothing
// at all without likes or comments.
struct MomentSocialPanel {
    moments::Moment moment;

    bool hasLikes() const { return !moment.likedBy.empty() || moment.likes > 0; }
    bool hasComments() const { return !moment.comments.empty(); }
    ui::View body() const;
};

// One comment inside the social block: author, reply target and text as one text.
struct MomentInlineComment {
    moments::MomentComment comment;
    ui::View body() const;
};

// One comment of the detail page: the same text at 14 points and its time.
struct MomentDetailCommentRow {
    moments::MomentComment comment;
    MomentTimeReading time{};
    ui::View body() const;
};

// The comment at the head of a thread: avatar, author, reply target, text and time.
struct MomentCommentRow {
    moments::MomentComment comment;
    MomentTimeReading time{};
    ui::View body() const;
};

// The runs "author", " 回复 target", "：text" of a comment at a font size.
std::vector<ui::TextRun> momentCommentRuns(const moments::MomentComment& comment);

} // namespace zuno
