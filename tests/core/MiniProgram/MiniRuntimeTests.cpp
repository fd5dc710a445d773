/*
 * Checks that an app opens only once it is installed, and with a named permission only if its
 * current manifest declares it.
 */
#include <gtest/gtest.h>

#include "core/MiniProgram/MiniRuntime.hpp"

using namespace zuno;

TEST(MiniRuntime, OpensOnlyInstalledAppsWithDeclaredPermissions) {
    MiniRuntime runtime;
    EXPECT_FALSE(runtime.canOpen("app.a"));
    EXPECT_FALSE(runtime.canOpen("app.a", "camera"));

    runtime.install({"app.a", "1.0", {"location", "camera"}});
    struct Case { std::optional<std::string> permission; bool open; };
    // No permission asks about the app alone; "Camera" shows that the case of letters counts.
    const Case cases[] = {{std::nullopt, true}, {"camera", true}, {"Camera", false}, {"microphone", false}};
    for (const auto& c : cases) EXPECT_EQ(runtime.canOpen("app.a", c.permission), c.open) << c.permission.value_or("-");

    // A reinstall with fewer permissions takes the dropped one away.
    runtime.install({"app.a", "1.1", {"location"}});
    EXPECT_FALSE(runtime.canOpen("app.a", "camera"));
    EXPECT_TRUE(runtime.canOpen("app.a", "location"));
    // The new manifest replaced the old one under the same id.
    EXPECT_EQ(runtime.manifestCount(), 1u);

    // The order of permissions does not matter for equality.
    EXPECT_EQ((MiniProgramManifest{"x", "1", {"b", "a"}}), (MiniProgramManifest{"x", "1", {"a", "b"}}));
}
