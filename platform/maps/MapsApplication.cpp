/*
 * Turns a maps address into a web map link. webMapAddress walks the query pair by pair for the
 * coordinates, checks them as numbers and then reuses their text.
 */
#include "platform/maps/MapsApplication.hpp"

#include <charconv>
#include <cmath>

namespace zuno::maps {

namespace {

std::optional<double> number(std::string_view s) {
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be a number: "12a" stops early and is refused. from_chars also accepts
    // "inf" and "nan", hence the finite check.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

std::optional<std::string> webMapAddress(std::string_view address) {
    constexpr std::string_view prefix = "maps://?";
    if (!address.starts_with(prefix)) return std::nullopt;
    std::string_view query = address.substr(prefix.size());
    std::optional<std::string_view> ll;
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        // If "ll" occurs more than once, the last one counts.
        if (pair.starts_with("ll=")) ll = pair.substr(3);
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    if (!ll) return std::nullopt;
    auto comma = ll->find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto lat = number(ll->substr(0, comma));
    // A second comma fails here: "1,2,3" leaves "2,3", which is not one number.
    auto lng = number(ll->substr(comma + 1));
    if (!lat || !lng || std::fabs(*lat) > 90 || std::fabs(*lng) > 180) return std::nullopt;
    // The coordinates as written (they are checked numbers, so nothing else reaches the address).
    std::string la(ll->substr(0, comma)), lo(ll->substr(comma + 1));
    return "https://www.openstreetmap.org/?mlat=" + la + "&mlon=" + lo + "#map=16/" + la + "/" + lo;
}

} // namespace zuno::maps
