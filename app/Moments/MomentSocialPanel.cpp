/*
 * Turns a post's likes and comments into views for three places: the block under a post, the
 * detail page's rows and the head of a thread. The wording is made once: momentCommentText puts
 * the kind's prefix before the text, and momentCommentRuns adds author and reply target around it.
 * The inline and detail rows draw those runs as one rich text, while the thread head lays out the
 * parts itself and takes only the prefixed text. The views read only the values held in their
 * structs, so new data means building them again.
 */
#include "app/Moments/MomentSocialPanel.hpp"

#include <algorithm>

#include "app/Moments/MomentAvatar.hpp"
#include "app/Moments/MomentPalette.hpp"
#include "app/Moments/MomentTime.hpp"

namespace zuno {

using namespace ui;
using moments::MomentComment;

// The prefix stays even when the comment has no text, so a bare picture comment reads "[图片] " and
// its row is not blank.
std::string momentCommentText(const MomentComment& comment) {
    switch (comment.kind) {
    case CommentKind::image: return "[图片] " + comment.text;
    case CommentKind::video: return "[视频] " + comment.text;
    case CommentKind::voice: return "[语音] " + comment.text;
    case CommentKind::text: break;
    }
    // Reached by text comments, and by a kind value outside the four cases, which then shows its
    // text without a prefix.
    return comment.text;
}

// Builds the runs in reading order. Author "A" answering "B" with "hi" gives "A", " 回复 B" and
// "：hi", which read as "A 回复 B：hi"; without a reply target the middle run is left out.
std::vector<TextRun> momentCommentRuns(const MomentComment& comment) {
    std::vector<TextRun> runs;
    TextRun author;
    author.text = comment.author;
    author.bold = true;
    author.color = NativeMomentColors::linkText();
    runs.push_back(author);
    if (comment.replyTo) {
        // Copied from the author's run to take over its bold face and link colour, so both names
        // look alike; only the text is replaced.
        TextRun reply = author;
        reply.text = " 回复 " + *comment.replyTo;
        runs.push_back(reply);
    }
    // Starts from a fresh run so that the text is not bold. The colon belongs to this run and
    // takes the body colour, not the link colour.
    TextRun text;
    text.text = "：" + momentCommentText(comment);
    text.color = NativeMomentColors::primaryText();
    runs.push_back(text);
    return runs;
}

// The diagonal of a square is its side times the root of 2, so dividing by that root makes the
// turned square as wide as the smaller of the width and twice the height. For 12 by 7 that is
// min(12, 14) = 12, a side of about 8.49.
View Triangle(const Color& fill, double width, double height) {
    // A square turned on its corner, half hidden behind what it points out of.
    const double side = std::min(width, height * 2) / 1.4142135623730951;
    return Rectangle()
        .fill(fill)
        .frame(side, side)
        .rotationEffect(45)
        .frame(width, height, Alignment::top)
        .accessibilityHidden();
}

View MomentSocialPanel::body() const {
    // Must come before the block is built, since its background and pointer would be drawn even
    // around no sections.
    if (!hasLikes() && !hasComments()) return EmptyView();
    Children sections;
    if (hasLikes())
        sections.push_back(HStack(StackOptions{.spacing = 5, .alignment = Alignment::top},
                                  {Text("❤").font(Font::system(13, "semibold")).foregroundColor(NativeMomentColors::likeText()).padding(Edges::top, 3),
                                   Text(std::to_string(moment.likes))
                                       .font(Font::system(15, "medium"))
                                       .foregroundColor(NativeMomentColors::linkText())
                                       .lineSpacing(3)})
                               .padding(EdgeInsets{7, 9, 7, 9})
                               .accessibilityElement("ignore")
                               .accessibilityLabel("❤ " + std::to_string(moment.likes))
                               .accessibilityIdentifier(moment.isLiked ? "MomentLikedByMe" : "MomentLikedByOthers"));
    // The hairline goes in only between two sections; with likes or comments alone there is
    // nothing to divide.
    if (hasLikes() && hasComments())
        sections.push_back(Rectangle().fill(NativeMomentColors::socialSeparator()).frame(FrameSpec{.height = 0.5, .maxWidth = infinity}).padding(Edges::leading, 9));
    if (hasComments()) {
        // The smaller of the count and 4 keeps the end iterator below inside the vector: 2
        // comments give 2 rows, 9 give 4.
        const std::size_t shown = std::min<std::size_t>(moment.comments.size(), 4);
        std::vector<MomentComment> first(moment.comments.begin(), moment.comments.begin() + static_cast<std::ptrdiff_t>(shown));
        Children comments{ForEach(first, [](const MomentComment& c) { return c.id; },
                                  [](const MomentComment& c) { return MomentInlineComment{c}.body(); })};
        // The line names the full count, not the hidden rest: 5 comments show 4 rows and "查看全部 5
        // 条评论", exactly 4 show no line.
        if (moment.comments.size() > 4)
            comments.push_back(Text("查看全部 " + std::to_string(moment.comments.size()) + " 条评论")
                                   .font(Font::system(15))
                                   .foregroundColor(NativeMomentColors::linkText())
                                   .accessibilityIdentifier("MomentAllComments-" + std::to_string(moment.id)));
        sections.push_back(VStack(StackOptions{.spacing = 5, .alignment = Alignment::leading}, comments).padding(EdgeInsets{7, 9, 7, 9}));
    }
    // The pointer is 7 high and moved up by 6, so one point of its frame still overlaps the block
    // and no gap opens between them. Both take the same fill and read as one shape.
    return VStack(StackOptions{.spacing = 0, .alignment = Alignment::leading}, sections)
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .background(ShapeSpec::rounded(3, true), NativeMomentColors::socialBackground())
        .background(Triangle(NativeMomentColors::socialBackground(), 12, 7).offset(13, -6), Alignment::topLeading)
        .accessibilityIdentifier("MomentSocialPanel-" + std::to_string(moment.id));
}

View MomentInlineComment::body() const {
    return RichText(momentCommentRuns(comment))
        .font(Font::system(15))
        .foregroundColor(NativeMomentColors::primaryText())
        .lineSpacing(3)
        .accessibilityIdentifier("MomentComment-" + std::to_string(comment.id));
}

View MomentDetailCommentRow::body() const {
    // The time label is identified by the comment's id, like the one in MomentCommentRow.
    return VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                  {RichText(momentCommentRuns(comment)).font(Font::system(14)).foregroundColor(NativeMomentColors::primaryText()),
                   time.label(comment.createdAt, Font::system(12), NativeMomentColors::secondaryText(),
                              "MomentCommentTime-" + std::to_string(comment.id))})
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .padding(Edges::vertical, 7);
}

// In the moments palette, like the page it sits on: the app theme's text is light for its dark
// screens and would vanish on the moments page.
View MomentCommentRow::body() const {
    // The reply target is a separate view here, so it needs no leading space as in
    // momentCommentRuns; the stack's spacing parts it from the author.
    Children line{Text(comment.author).font(Font::subheadline().weighted("semibold")).foregroundColor(NativeMomentColors::primaryText())};
    if (comment.replyTo)
        line.push_back(Text("回复 " + *comment.replyTo).font(Font::caption()).foregroundColor(NativeMomentColors::secondaryText()));
    return HStack(StackOptions{.spacing = 10, .alignment = Alignment::top},
                  {MomentAvatar{comment.author, 34}.body(),
                   VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                          {HStack(StackOptions{.spacing = 4}, line),
                           Text(momentCommentText(comment)).font(Font::subheadline()).foregroundColor(NativeMomentColors::primaryText()),
                           time.label(comment.createdAt, Font::caption2(), NativeMomentColors::secondaryText(),
                                      "MomentCommentTime-" + std::to_string(comment.id))})});
}

} // namespace zuno
