#pragma once
#include <string>
#include <string_view>

namespace zuno {

// Percent-encodes with the URL-query set: ASCII letters and digits and -._~!$&'()*+,;=:/?@
// stay, every other byte becomes %XX.
std::string percentEncodeQuery(std::string_view text);

// The maps address of a location: "maps://?ll=" latitude "," longitude "&q=" the encoded query.
std::string mapsAddress(double latitude, double longitude, std::string_view query);

} // namespace zuno
