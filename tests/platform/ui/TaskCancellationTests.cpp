// View tasks cancelled before they ever ran: the cancellation reaches them through a handler
// posted to the main executor, which must find its signal still there.
#include <gtest/gtest.h>

#include "platform/async/MainExecutor.hpp"
#include "platform/ui/Host.hpp"
#include "platform/ui/Views.hpp"

namespace zuno::ui {
namespace {

class ManyTasks final : public Component {
public:
    explicit ManyTasks(int& finished) : finished_(finished) {}
    View body() override {
        Children rows;
        for (int i = 0; i < 20; ++i)
            rows.push_back(Text("row").task([&finished = finished_]() -> Task<void> {
                ++finished;
                co_return;
            }));
        return VStack(std::move(rows));
    }

private:
    int& finished_;
};

TEST(ViewTasks, AHostGoneBeforeItsTasksStartedLeavesNothingDangling) {
    for (int round = 0; round < 5; ++round) {
        int finished = 0;
        auto host = std::make_unique<Host>(std::make_shared<ManyTasks>(finished), HostConfig{}, EnvironmentValues{});
        // Spawned by the first render, cancelled at once: none of them has run yet.
        host.reset();
        runUntilIdle();
        EXPECT_EQ(finished, 20) << "each ran to its end, cancelled or not";
    }
}

} // namespace
} // namespace zuno::ui
