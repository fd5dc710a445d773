/*
 * Builds a maps address from a coordinate pair and a free-text query, which is escaped byte by
 * byte.
 */
#include "app/Conversation/Bubbles/LocationLink.hpp"

#include <cstring>

#include "app/Conversation/Bubbles/MediaFormats.hpp"

namespace zuno {

std::string percentEncodeQuery(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // As an unsigned value a byte above 127 stays positive, so both halves index hex within 0
        // to 15: 0xE5 becomes "%E5".
        auto c = static_cast<unsigned char>(ch);
        // strchr also matches the terminating zero of its list, so byte 0 is ruled out first and
        // becomes "%00".
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    (c != 0 && std::strchr("-._~!$&'()*+,;=:/?@", c) != nullptr);
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string mapsAddress(double latitude, double longitude, std::string_view query) {
    return "maps://?ll=" + formatCoordinate(latitude) + "," + formatCoordinate(longitude) + "&q=" + percentEncodeQuery(query);
}

} // namespace zuno
