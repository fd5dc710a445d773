/*
 * Builds the process-wide information dictionary once, on first use, with only the keys whose
 * macros the build defined.
 */
#include "app/App/AppBundle.hpp"

namespace zuno {

const AppBundle& AppBundle::main() {
    static const AppBundle bundle = [] {
        AppBundle b;
#ifdef ZUNO_APP_VERSION
        b.info["CFBundleShortVersionString"] = ZUNO_APP_VERSION;
#endif
#ifdef ZUNO_BUNDLE_API_BASE_URL
        b.info["ZunoApiBaseURL"] = ZUNO_BUNDLE_API_BASE_URL;
#endif
        return b;
    }();
    return bundle;
}

} // namespace zuno
