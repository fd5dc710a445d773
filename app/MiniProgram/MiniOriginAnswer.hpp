#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/MiniProgram/MiniProgramModels.hpp"
#include "app/MiniProgram/MiniSchemeHandler.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// One answer of the mini origin: the web host's second origin that serves a running program's
// package to its sandboxed frame.
struct MiniOriginAnswer {
    int status = 404;
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;
};

// Where a container's package is served: its own origin and a random path prefix per container.
struct MiniOriginSite {
    std::string origin;    // "http://127.0.0.1:<port>"
    std::string prefix;    // "/<random>/"
    std::string appOrigin; // the app page's origin, the only one that may frame the program
    std::string applicationName{}; // added to the user agent the page reads ("Zunora/1.0.0"); empty: none
    bool bridge = false;         // whether the page gets the bridge's script
};

// The content policy of every answer. Proxy mode: the page opens no connection and loads only
// from its own origin; open mode adds the allowed https hosts. A host that could break the
// policy text is left out rather than quoted.
std::string miniOriginContentPolicy(const IOSMiniManifest& manifest, const MiniOriginSite& site);

// What every answer carries: the host's policy and what of the manifest's narrows it, nosniff,
// no caching, no referrer.
std::vector<std::pair<std::string, std::string>> miniOriginHeaders(const IOSMiniManifest& manifest, const MiniOriginSite& site);

// Answers a request target ("/<prefix>/<path>?query") from the package: only paths under the
// container's prefix, with nosniff, no caching, no cookies, and the narrowing part of the
// manifest's own policy as a second one.
MiniOriginAnswer miniOriginAnswer(const MiniSchemeHandler& files, const IOSMiniManifest& manifest, const MiniOriginSite& site,
                                  std::string_view target);

} // namespace zuno
