/*
 * Draws the primary button and handles its tap in one of two ways: straight to the action, or
 * through a success flash first. handleTap() chooses the way, starts the animated states and hands
 * the rest to finishFlash(), which waits, runs the action and puts the states back. body() and its
 * helpers only read showingSuccess_, checkScale_ and successPulse_, so the picture follows from
 * those three and the config.
 */
#include "app/Components/ZunoButton.hpp"

#include <chrono>
#include <memory>

#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Sleep.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/ui/Clock.hpp"

namespace zuno {

using namespace ui;

// The first closure builds the component and the second gives a new config to an existing one, so
// a redraw by the parent leaves a running flash alone.
View ZunoButton::make(Config config) {
    return child<ZunoButton>([config] { return std::make_shared<ZunoButton>(config); },
                             [config](ZunoButton& b) { b.configure(config); });
}

Color ZunoButton::backgroundFill() const { return *showingSuccess_ ? ZunoTheme::sentBubble() : ZunoTheme::primary(); }
Color ZunoButton::borderColor() const { return *showingSuccess_ ? ZunoTheme::primary().opacity(0.72) : Color::clear(); }
Color ZunoButton::shadowColor() const { return ZunoTheme::primary().opacity(*showingSuccess_ ? 0.28 : 0.20); }

View ZunoButton::buttonBackground() const {
    const bool flashing = *showingSuccess_;
    const auto shape = ShapeSpec::rounded(8, true);
    return Shape(shape)
        .fill(backgroundFill())
        .overlay(Shape(shape).stroke(borderColor(), flashing ? 1.4 : 0))
        .shadow(shadowColor(), flashing ? 16 : 11, 0, flashing ? 12 : 10)
        .opacity(config_.disabled ? 0.52 : 1.0);
}

View ZunoButton::checkmarkBadge() const {
    const double pulse = *successPulse_;
    return ZStack({Circle()
                       .fill(ZunoTheme::primary().opacity(0.18))
                       .frame(28, 28)
                       .scaleEffect(1 + 0.28 * pulse)
                       .opacity(1 - 0.55 * pulse),
                   Circle().fill(ZunoTheme::primary()).frame(22, 22),
                   SystemImage("checkmark").font(Font::system(11, "black")).foregroundColor(ZunoTheme::onPrimary())});
}

View ZunoButton::body() {
    const bool flashing = *showingSuccess_;
    // Both rows stay in the tree and trade places by opacity and an offset of 8, so the change can
    // be animated in either direction.
    View normalRow = HStack(StackOptions{.spacing = 8},
                            {SystemImage(config_.systemImage).font(Font::system(15, "black")).frame(20, 20),
                             Text(config_.title).lineLimit(1)})
                         .opacity(flashing ? 0 : 1)
                         .offset(0, flashing ? -8 : 0);
    View successRow = HStack(StackOptions{.spacing = 8},
                             {checkmarkBadge().scaleEffect(*checkScale_).frame(28, 28), Text(config_.successTitle)})
                          .opacity(flashing ? 1 : 0)
                          .offset(0, flashing ? 0 : 8);
    View label = ZStack({buttonBackground(), normalRow, successRow})
                     .frame(FrameSpec{.maxWidth = infinity, .minHeight = 48})
                     .font(Font::headline().weighted("black"))
                     .foregroundColor(flashing ? ZunoTheme::accent() : ZunoTheme::onPrimary())
                     .contentShape(ShapeSpec::rounded(8, true))
                     .animation(Animation::easeInOut(0.18))
                     .animation(Animation::timing(0.2, 1.3, 0.3, 1.0, 0.42))
                     .animation(Animation::easeOut(0.46));
    // Disabling the button while it flashes keeps a second tap from queueing another finishFlash()
    // and with it a second run of the action.
    return Button(label, [this] { handleTap(); })
        .buttonStyle("plain")
        .disabled(config_.disabled || flashing)
        .accessibilityIdentifier(config_.title);
}

void ZunoButton::handleTap() {
    if (config_.showsSuccessFeedback && config_.canSucceed && config_.canSucceed()) {
        // Set outside an animation, so that the animated steps below start from 0.5 and 0.
        checkScale_ = 0.5;
        successPulse_ = 0.0;
        withAnimation(Animation::easeInOut(0.18), [this] { showingSuccess_ = true; });
        withAnimation(Animation::timing(0.2, 1.3, 0.3, 1.0, 0.42), [this] { checkScale_ = 1.0; });
        withAnimation(Animation::easeOut(0.46), [this] { successPulse_ = 1.0; });
        // The step runs even if the button has gone meanwhile, with the action of this tap.
        spawnDetached(mainExecutor(), finishFlash(std::static_pointer_cast<ZunoButton>(shared_from_this()), config_.action),
                      "[ZunoButton]");
        return;
    }
    // Also reached when canSucceed is unset or answers false: the action then runs at once,
    // without a flash.
    if (config_.action) config_.action();
}

Task<void> ZunoButton::finishFlash(std::shared_ptr<ZunoButton> button, std::function<void()> action) {
    // The 0.62 seconds outlast the longest animation the tap started (0.46), so the flash has
    // played out before the action runs.
    co_await ui::sleep(secondsDuration(flashSeconds));
    if (action) action();
    withAnimation(Animation::easeOut(0.18), [&] { button->showingSuccess_ = false; });
    button->checkScale_ = 0.5;
    button->successPulse_ = 0.0;
}

} // namespace zuno
