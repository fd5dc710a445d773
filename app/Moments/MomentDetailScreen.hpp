#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Moments/MomentMediaPreviewSelection.hpp"
#include "app/Moments/MomentRow.hpp"
#include "app/Moments/MomentsModels.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

namespace moments {
class MomentsStore;
}

// Pushes a moments page by its path entry (see MomentsScreen::destination).
using MomentPagePush = std::function<void(const std::string&)>;

// The like, comment and visibility actions under a post on its detail page.
ui::View MomentDetailActions(const moments::Moment& moment, std::shared_ptr<moments::MomentsStore> store,
                             std::function<void()> reply, MomentPagePush push);

// The author line at the top of the detail page.
ui::View MomentAuthorHeader(const moments::Moment& moment, const std::optional<std::string>& avatarURL);

// The page of a post that the store no longer holds.
ui::View MomentMissingView();

// One post on its own page: author, the post, actions, likes, every comment, and a comment
// input pinned to the bottom that comments on the post or answers a tapped comment.
class MomentDetailScreen : public ui::Component {
public:
    struct Input {
        std::int64_t momentID = 0;
        std::shared_ptr<moments::MomentsStore> store;
        MomentPagePush push{};
        MomentTimeReading time{};
    };

    static ui::View make(Input input);
    explicit MomentDetailScreen(Input input);
    void configure(Input input) { in_ = std::move(input); }
    ui::View body() override;

    bool canSendComment() const;
    void sendComment();
    const std::optional<std::string>& replyingTo() const { return *replyingTo_; }

private:
    ui::View commentBar();
    ui::View socialBlock(const moments::Moment& moment);

    Input in_;
    ui::State<std::string> commentText_{};
    ui::State<std::optional<std::string>> replyingTo_{};
    ui::State<std::optional<MomentMediaPreviewSelection>> previewSelection_{};
    ui::FocusState<bool> commentFocused_{};
};

// Who liked one post, by the names the store keeps.
class MomentLikesScreen : public ui::Component {
public:
    MomentLikesScreen(std::int64_t momentID, std::shared_ptr<moments::MomentsStore> store);
    ui::View body() override;

private:
    std::int64_t momentID_;
    std::shared_ptr<moments::MomentsStore> store_;
};

// One comment of a post with an input to answer it; answers go out as comments of the post.
class MomentCommentThreadScreen : public ui::Component {
public:
    MomentCommentThreadScreen(std::int64_t momentID, std::int64_t commentID, std::shared_ptr<moments::MomentsStore> store,
                              MomentTimeReading time = {});
    ui::View body() override;
    void send();

private:
    std::optional<moments::MomentComment> comment() const;

    std::int64_t momentID_, commentID_;
    std::shared_ptr<moments::MomentsStore> store_;
    MomentTimeReading time_;
    ui::State<std::string> replyText_{};
};

// "回复 A：text": an answer is an ordinary comment whose text names the answered author.
std::string momentReplyText(const std::string& author, const std::string& text);

} // namespace zuno
