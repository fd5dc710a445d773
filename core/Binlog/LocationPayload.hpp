#pragma once
#include <string>

namespace zuno {

// A place carried by a location message: degrees, name and address.
struct LocationPayload {
    double lat = 0;
    double lng = 0;
    std::string title;
    std::string address;

    bool operator==(const LocationPayload&) const = default;
};

} // namespace zuno
