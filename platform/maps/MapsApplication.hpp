#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zuno::maps {

// The maps application of this machine is a web map: a "maps://?ll=<lat>,<lng>&q=..." address
// becomes the web map's address marking that place. None for any other address or for
// coordinates that are not numbers in range.
std::optional<std::string> webMapAddress(std::string_view mapsAddress);

} // namespace zuno::maps
