/*
 * Splits address text into components and joins them again. parse copies what Boost.URL finds into
 * owned strings, and string puts back the delimiters that the fields leave out. The path stays
 * percent-encoded between calls; pathSegments decodes it, while appendingPathComponents adds its
 * segments as given, so they must be encoded beforehand.
 */
#include "platform/foundation/URL.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace zuno {

std::optional<URL> URL::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto parsed = boost::urls::parse_uri_reference(text);
    if (!parsed) return std::nullopt;
    const auto& u = *parsed;
    URL out;
    if (u.has_scheme()) out.scheme = std::string(u.scheme());
    if (u.has_authority()) {
        // host_address gives an IPv6 address without its brackets; they are put back so that
        // string can write the host as it stands.
        out.host = u.host_type() == boost::urls::host_type::ipv6 ? "[" + std::string(u.host_address()) + "]"
                                                                 : std::string(u.encoded_host());
        if (u.has_userinfo()) out.userInfo = std::string(u.encoded_userinfo());
        if (u.has_port()) out.port = std::string(u.port());
    }
    out.path = std::string(u.encoded_path());
    // After an authority the path is empty or starts with "/". The parser ends an IPv4 literal
    // early and hands the rest of the name to the path ("127.0.0.1.example.com" would read as
    // the host 127.0.0.1): such a text is no address.
    if (out.host && !out.path.empty() && out.path.front() != '/') return std::nullopt;
    // An empty query differs from none: "a?" gives an empty string here and "a" leaves the field
    // unset, so string writes the "?" only for the first.
    if (u.has_query()) out.query = std::string(u.encoded_query());
    if (u.has_fragment()) out.fragment = std::string(u.encoded_fragment());
    return out;
}

std::string URL::string() const {
    std::string s;
    if (!scheme.empty()) s += scheme + ":";
    if (host) {
        s += "//";
        if (userInfo) s += *userInfo + "@";
        s += *host;
        if (port) s += ":" + *port;
        // Keeps a relative path from running into the host: "a.com" and "b" give "//a.com/b".
        if (!path.empty() && path.front() != '/') s += "/";
    }
    s += path;
    if (query) s += "?" + *query;
    if (fragment) s += "#" + *fragment;
    return s;
}

std::vector<std::string> URL::pathSegments() const {
    std::vector<std::string> out;
    auto parsed = boost::urls::parse_relative_ref(path.empty() ? std::string_view("") : std::string_view(path));
    if (!parsed) return out;
    // The segments come out decoded: "/a%20b/c" gives "a b" and "c".
    for (auto seg : parsed->segments()) out.emplace_back(seg);
    // A trailing separator is no segment of its own.
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::string URL::percentEncodedPath(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    static constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            allowed.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            // Works byte by byte, so "é" becomes "%C3%A9". "%" is escaped too: text that is
            // already encoded is encoded again, "%20" to "%2520".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

URL URL::appendingPathComponents(const std::vector<std::string>& segments) const {
    URL out = *this;
    std::string p = out.path;
    while (!p.empty() && p.back() == '/') p.pop_back();
    // With the trailing separators gone, "/a//" and the segments "b", "c" give "/a/b/c".
    for (const auto& seg : segments) p += "/" + seg;
    out.path = p;
    return out;
}

} // namespace zuno
