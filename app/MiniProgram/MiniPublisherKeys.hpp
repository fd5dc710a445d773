#pragma once
#include <string>
#include <vector>

namespace zuno {

#if defined(ZUNO_TEST_HOOKS)
// The development server's package key (Base64, raw Ed25519 public key). Trusted only by a
// build with test hooks.
inline constexpr const char* developmentMiniPublisherKey = "3zWTAs8yiIEy7zIdQEif5T5O7TtVtMtNQvvsdZi4NtU=";
#endif

// The publisher keys whose packages this build runs, pinned at build time. No publisher signs
// for the release build yet, so its list is empty and it runs no package.
std::vector<std::string> pinnedMiniPublisherKeys();

} // namespace zuno
