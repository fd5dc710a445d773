/*
 * Checks two plain holders, one for the login session and one for the identity key bundle, each of
 * which replaces its whole content when set.
 */
#include <gtest/gtest.h>

#include "core/Auth/AuthManager.hpp"
#include "core/Auth/IdentityManager.hpp"

using namespace zuno;

TEST(AuthManager, RestoreReplacesAndClearEmpties) {
    AuthManager auth;
    EXPECT_FALSE(auth.session.has_value());
    // Clearing an empty holder must do no harm.
    auth.clear();
    EXPECT_FALSE(auth.session.has_value());
    auth.restore({1, "a1", "r1"});
    auth.restore({2, "a2", "r2"});
    EXPECT_EQ(auth.session, (AuthSession{2, "a2", "r2"}));
    auth.clear();
    EXPECT_FALSE(auth.session.has_value());
    EXPECT_NE((AuthSession{1, "a", "r"}), (AuthSession{1, "a", "other"}));
}

TEST(IdentityManager, InstallStoresTheBundleUnchanged) {
    IdentityManager identity;
    EXPECT_FALSE(identity.bundle.has_value());
    identity.install({});
    // A bundle with empty keys still counts as installed, which is different from having no
    // bundle.
    EXPECT_EQ(identity.bundle, (IdentityKeyBundle{{}, {}}));
    identity.install({{1, 2}, {3}});
    EXPECT_EQ(identity.bundle, (IdentityKeyBundle{{1, 2}, {3}}));
    identity.bundle.reset();
    EXPECT_FALSE(identity.bundle.has_value());
}
