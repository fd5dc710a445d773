#pragma once
#include <functional>
#include <string>

#include "platform/ui/Component.hpp"

namespace zuno {

// The app's full-width primary action button: a brand-coloured bar with a symbol and a title.
// On request a tap first plays a short success flash (checkmark and success title on the
// own-bubble green) and the action runs only when the flash ends.
class ZunoButton : public ui::Component {
public:
    struct Config {
        std::string title{};  // also the accessibility identifier
        std::string systemImage{};
        bool disabled = false;
        std::string successTitle = "已完成";
        bool showsSuccessFeedback = false;
        // Asked at tap time, only when showsSuccessFeedback holds: does this tap flash?
        std::function<bool()> canSucceed = [] { return true; };
        std::function<void()> action{};
    };

    // How long the flash shows before the action runs.
    static constexpr double flashSeconds = 0.62;

    // The button at this position of the tree; its flash state lives as long as the position.
    static ui::View make(Config config);

    explicit ZunoButton(Config config) : config_(std::move(config)) {}
    void configure(Config config) { config_ = std::move(config); }
    ui::View body() override;

    bool showingSuccess() const { return *showingSuccess_; }

private:
    void handleTap();
    static Task<void> finishFlash(std::shared_ptr<ZunoButton> button, std::function<void()> action);
    ui::View buttonBackground() const;
    ui::View checkmarkBadge() const;
    ui::Color backgroundFill() const;
    ui::Color borderColor() const;
    ui::Color shadowColor() const;

    Config config_;
    ui::State<bool> showingSuccess_{false};
    ui::State<double> checkScale_{0.5};
    ui::State<double> successPulse_{0.0};
};

} // namespace zuno
