/*
 * Answers a container's questions by testing which alternative the variant holds. Navigation is
 * refused only to an installed program in proxy mode; web and development pages may go anywhere.
 */
#include "app/WebView/ZunoWebViewConfig.hpp"

#include "platform/foundation/URL.hpp"

namespace zuno {

// Development pages count as programs too.
bool ZunoWebViewConfig::isMiniProgram() const { return !std::holds_alternative<Browser>(kind); }

std::string ZunoWebViewConfig::title() const {
    if (const auto* b = std::get_if<Browser>(&kind)) {
        const auto url = URL::parse(b->url);
        // An address that does not parse, or has no host, gets the fixed title.
        return url && url->host && !url->host->empty() ? *url->host : "网页";
    }
    if (const auto* m = std::get_if<Mini>(&kind)) return m->manifest.name;
    return "开发调试";
}

std::string ZunoWebViewConfig::initialAddress() const {
    if (const auto* b = std::get_if<Browser>(&kind)) return b->url;
    if (const auto* m = std::get_if<Mini>(&kind)) return "zuno-mini://" + m->manifest.appID + "/" + m->manifest.entry;
    // Only MiniDev is left here, so this get does not throw.
    return std::get<MiniDev>(kind).url;
}

ZunoWebViewConfig::NavigationDecision ZunoWebViewConfig::decidePolicy(std::string_view url) const {
    const auto* m = std::get_if<Mini>(&kind);
    if (!m || m->manifest.networkMode() != MiniNetworkMode::proxy) return NavigationDecision::allow;
    // Scheme names are case-insensitive on the wire, so "HTTPS:" is refused as well.
    const auto colon = url.find(':');
    // Without a colon the scheme is empty, so "page.html" is allowed.
    std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
    // tolower is undefined for negative values, hence the cast to unsigned char first.
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https" ? NavigationDecision::cancel : NavigationDecision::allow;
}

} // namespace zuno
