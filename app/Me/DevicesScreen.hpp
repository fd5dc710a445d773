#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/Me/MeModels.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/State.hpp"

namespace zuno {

class MeStore;

// The devices signed in to the account: this device in a section of its own, every other one
// signed out by a swipe, and the fixed login-protection facts.
class DevicesScreen : public ui::Component {
public:
    struct Options {
        // The clock the last-active times are read from, and how often they are read again.
        std::function<Date()> now = [] { return Date::now(); };
        std::chrono::steady_clock::duration timeTick = std::chrono::seconds(1);
    };
    explicit DevicesScreen(std::shared_ptr<MeStore> meStore) : DevicesScreen(std::move(meStore), Options{}) {}
    DevicesScreen(std::shared_ptr<MeStore> meStore, Options options);
    ui::View body() override;

private:
    ui::View deviceRow(const TrustedDevice& device);

    std::shared_ptr<MeStore> meStore_;
    Options options_;
    // Counts the ticks of the times; only the time labels read it.
    std::shared_ptr<ui::State<std::uint64_t>> clockTicks_ = std::make_shared<ui::State<std::uint64_t>>(0);
};

} // namespace zuno
