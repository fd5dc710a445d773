#pragma once
#include <functional>
#include <memory>

#include "app/Moments/MomentTime.hpp"
#include "app/Moments/MomentsModels.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/State.hpp"

namespace zuno {

namespace moments {
class MomentsStore;
}

// One post in a list with everything that can be done without leaving it: open it or one of
// its media, like or unlike, comment inline, and delete an own post after confirming.
class MomentRow : public ui::Component {
public:
    struct Input {
        moments::Moment moment;
        std::shared_ptr<moments::MomentsStore> store;
        std::function<void()> openDetail{};
        std::function<void(int)> openMedia{};
        MomentTimeReading time{};
        // Brings the row's end into view when its comment field opens, above the page's bars.
        std::function<void()> revealComposer{};
        // The likes and comments under the post; off where the page lists them itself.
        bool showsSocialPanel = true;
    };

    static ui::View make(Input input);
    explicit MomentRow(Input input) : in_(std::move(input)) {}
    void configure(Input input) { in_ = std::move(input); }
    ui::View body() override;

    void sendComment();

private:
    ui::View header();
    ui::View footer();
    ui::View socialActionPanel();
    ui::View commentComposer();

    Input in_;
    ui::State<bool> showingActionPanel_{false};
    ui::State<bool> showingCommentField_{false};
    ui::State<std::string> commentText_{};
    ui::State<bool> confirmingDelete_{false};
};

} // namespace zuno
