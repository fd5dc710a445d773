#include "app/MiniProgram/MiniContentPolicy.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "platform/foundation/AsciiCase.hpp"

namespace zuno {

namespace {

struct Directive {
    std::string name; // lower case
    std::vector<std::string> sources;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Visible ASCII only: nothing that could end the header or start another policy.
bool isSourceText(std::string_view token) {
    return std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7F && c != ';' && c != ','; });
}

// Directives in order; a list of several policies (",") is read as one list.
std::vector<Directive> parse(std::string_view text) {
    std::vector<Directive> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find_first_of(";,", start), text.size());
        std::vector<std::string> tokens;
        std::size_t at = start;
        while (at < end) {
            while (at < end && isBlank(text[at])) ++at;
            const auto from = at;
            while (at < end && !isBlank(text[at])) ++at;
            if (at > from) tokens.emplace_back(text.substr(from, at - from));
        }
        if (!tokens.empty()) {
            Directive d{asciiLowercased(tokens.front()), {}};
            for (std::size_t i = 1; i < tokens.size(); ++i) d.sources.push_back(tokens[i]);
            out.push_back(std::move(d));
        }
        start = end + 1;
    }
    return out;
}

const std::set<std::string>& fetchDirectives() {
    static const std::set<std::string> names{"default-src", "script-src",   "script-src-elem", "script-src-attr", "style-src",
                                             "style-src-elem", "style-src-attr", "img-src",    "font-src",        "media-src",
                                             "connect-src", "frame-src",    "child-src",       "worker-src",      "object-src",
                                             "manifest-src"};
    return names;
}

// Where a fetch directive the host does not give takes its sources from.
std::vector<std::string> fallbacks(const std::string& name) {
    if (name == "script-src-elem" || name == "script-src-attr") return {"script-src", "default-src"};
    if (name == "style-src-elem" || name == "style-src-attr") return {"style-src", "default-src"};
    if (name == "frame-src") return {"child-src", "default-src"};
    if (name == "worker-src") return {"child-src", "script-src", "default-src"};
    if (name == "default-src") return {};
    return {"default-src"};
}

class HostPolicy {
public:
    HostPolicy(std::string_view text, std::string_view selfOrigin) : self_(asciiLowercased(selfOrigin)) {
        for (auto& d : parse(text)) {
            std::set<std::string> sources;
            for (const auto& s : d.sources) sources.insert(asciiLowercased(s));
            directives_.emplace(d.name, std::move(sources)); // the first of a name holds
        }
    }

    // The sources the host allows for `name`, or none when it does not restrict it.
    std::optional<std::set<std::string>> allowed(const std::string& name) const {
        if (auto it = directives_.find(name); it != directives_.end()) return it->second;
        if (!fetchDirectives().contains(name)) return std::nullopt;
        for (const auto& f : fallbacks(name))
            if (auto it = directives_.find(f); it != directives_.end()) return it->second;
        return std::nullopt;
    }

    // True when every source the manifest gives is one the host allows for the same directive.
    bool narrows(const Directive& d) const {
        const auto host = allowed(d.name);
        if (!host) return true;
        for (const auto& raw : d.sources) {
            const auto s = asciiLowercased(raw);
            if (s == "'none'") continue;
            if (s == "'self'" ? host->contains(self_) || host->contains("'self'") : host->contains(s)) continue;
            return false;
        }
        return true;
    }

private:
    std::string self_;
    std::map<std::string, std::set<std::string>> directives_;
};

bool keeps(const Directive& d, const HostPolicy& host) {
    if (!std::all_of(d.sources.begin(), d.sources.end(), [](const std::string& s) { return isSourceText(s); })) return false;
    if (fetchDirectives().contains(d.name) || d.name == "base-uri" || d.name == "form-action" || d.name == "frame-ancestors")
        return host.narrows(d);
    // The frame runs scripts and nothing else; a sandbox may take that away, never add to it.
    if (d.name == "sandbox")
        return std::all_of(d.sources.begin(), d.sources.end(), [](const std::string& s) { return asciiLowercased(s) == "allow-scripts"; });
    return d.name == "require-trusted-types-for" || d.name == "trusted-types";
}

} // namespace

MiniManifestPolicy narrowedManifestPolicy(std::string_view manifestCSP, std::string_view hostPolicy, std::string_view selfOrigin) {
    const HostPolicy host(hostPolicy, selfOrigin);
    MiniManifestPolicy out;
    std::set<std::string> seen;
    for (const auto& d : parse(manifestCSP)) {
        const bool readableName =
            std::all_of(d.name.begin(), d.name.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
        // A repeated directive would be ignored by the browser; it is left out here as well.
        if (!readableName || !seen.insert(d.name).second || !keeps(d, host)) {
            out.dropped.push_back(readableName ? d.name : std::string("(unreadable)"));
            continue;
        }
        if (!out.policy.empty()) out.policy += "; ";
        out.policy += d.name;
        for (const auto& s : d.sources) out.policy += " " + s;
    }
    return out;
}

} // namespace zuno
