#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Date.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/State.hpp"

namespace zuno {

// How long ago a moment was, as a caption that moves on while it shows: at each tick of `ticks`
// (a count a screen's timer moves on) it reads `now` again and is drawn again alone; the page is
// sent only the labels that read otherwise.
class RelativeTimeLabel : public ui::Component {
public:
    struct Input {
        Date time;
        std::function<Date()> now;
        std::shared_ptr<const ui::State<std::uint64_t>> ticks;
        std::string accessibilityID;
    };
    static ui::View make(Input input);

    explicit RelativeTimeLabel(Input input) : in_(std::move(input)) {}
    void configure(Input input) { in_ = std::move(input); }
    ui::View body() override;

private:
    Input in_;
};

} // namespace zuno
