#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zuno {

// What of a manifest's own content policy is sent beside the host's: only directives that narrow
// what the host allows. Reporting directives (they would send text to a host the manifest never
// lists), directives that are no restriction the host knows, and directives that allow a source
// the host's matching directive does not are left out.
struct MiniManifestPolicy {
    std::string policy;               // the kept directives, "; "-joined; empty when none is kept
    std::vector<std::string> dropped; // the names of those left out, in their order
};

// `selfOrigin` is the origin the program is served from, which its "'self'" names.
MiniManifestPolicy narrowedManifestPolicy(std::string_view manifestCSP, std::string_view hostPolicy, std::string_view selfOrigin);

} // namespace zuno
