#include "app/Push/PushDeepLinkFactory.hpp"

#include <cctype>
#include <cstdio>

namespace zuno {

std::string PushDeepLinkFactory::chatURL(std::int64_t id) { return "zunora://chat/" + std::to_string(id); }

std::string PushDeepLinkFactory::miniURL(std::string_view appID) {
    std::string out = "zunora://mini/";
    for (unsigned char c : appID) {
        // Characters allowed in a path stay as they are, so ordinary ids come back unchanged.
        if (std::isalnum(c) || std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

} // namespace zuno
