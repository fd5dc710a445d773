/*
 * Builds the list of pinned keys, which stays empty unless ZUNO_TEST_HOOKS is defined.
 */
#include "app/MiniProgram/MiniPublisherKeys.hpp"

namespace zuno {

std::vector<std::string> pinnedMiniPublisherKeys() {
    std::vector<std::string> keys;
#if defined(ZUNO_TEST_HOOKS)
    keys.emplace_back(developmentMiniPublisherKey);
#endif
    return keys;
}

} // namespace zuno
