#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Date.hpp"
#include "platform/ui/Color.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/State.hpp"

namespace zuno {

// How long ago something was, as a caption that moves on while it shows: at each tick of `ticks`
// (a count a screen's timer moves on) it reads `now` again and is drawn again alone; the page is
// sent only the labels that read otherwise.
class TickingTimeLabel : public ui::Component {
public:
    struct Input {
        Date time;
        // The caption of `time` as seen at `now`.
        std::function<std::string(Date time, Date now)> text;
        std::function<Date()> now;
        std::shared_ptr<const ui::State<std::uint64_t>> ticks;
        ui::Font font;
        ui::Color color;
        std::string accessibilityID;
    };
    static ui::View make(Input input);

    explicit TickingTimeLabel(Input input) : in_(std::move(input)) {}
    void configure(Input input) { in_ = std::move(input); }
    ui::View body() override;

private:
    Input in_;
};

} // namespace zuno
