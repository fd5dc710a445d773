#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "app/Moments/MomentDetailScreen.hpp"
#include "app/Moments/MomentsModels.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// One post of an album: a thumbnail, the text and a time-and-visibility line.
ui::View MomentArchiveRow(const moments::Moment& moment, const MomentTimeReading& time = {});

// "3 条动态 · 最近更新 5 分钟前": the count of loaded posts and the newest one's time, as a label
// that moves on with `time`.
ui::View momentArchiveSummary(const std::vector<moments::Moment>& album, const MomentTimeReading& time);

// An author's loaded posts, newest first, under the author's cover, avatar and summary. It
// loads the author's profile and cover once per page, never posts.
class MomentAuthorArchiveScreen : public ui::Component {
public:
    struct Input {
        std::int64_t authorID = 0;
        std::string author;
        std::shared_ptr<moments::MomentsStore> store;
        MomentPagePush push{};
        MomentTimeReading time{};
    };

    static ui::View make(Input input);
    explicit MomentAuthorArchiveScreen(Input input);
    void configure(Input input) { in_ = std::move(input); }
    ui::View body() override;

private:
    static Task<void> loadAuthor(std::shared_ptr<MomentAuthorArchiveScreen> self);
    ui::View header(const std::vector<moments::Moment>& album);

    Input in_;
    bool hasLoadedCover_ = false;
};

} // namespace zuno
