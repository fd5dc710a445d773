/*
 * Builds the answers that serve a program's package to its frame. The headers are made first and
 * do not depend on the outcome, so a failure carries the same policy as a file. The target is then
 * cut to its path, matched against the container's prefix and passed to the scheme handler, whose
 * result becomes the body.
 */
#include "app/MiniProgram/MiniOriginAnswer.hpp"

#include "app/MiniProgram/MiniContentPolicy.hpp"

#include <algorithm>
#include <cctype>
#include <variant>

namespace zuno {

namespace {

// A semicolon or space in a host would end its entry in the policy and start something else. A
// colon is refused too, so a host written with a port is left out.
bool isPlainHost(const std::string& host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-';
    });
}

} // namespace

std::vector<std::pair<std::string, std::string>> miniOriginHeaders(const IOSMiniManifest& manifest, const MiniOriginSite& site) {
    std::vector<std::pair<std::string, std::string>> headers{
        {"Content-Security-Policy", miniOriginContentPolicy(manifest, site)},
        {"X-Content-Type-Options", "nosniff"},
        {"Cache-Control", "no-store"},
        {"Referrer-Policy", "no-referrer"},
    };
    // The manifest's own policy applies beside the host's, but only where it narrows it.
    const auto own = narrowedManifestPolicy(manifest.csp, headers.front().second, site.origin);
    // Browsers enforce each policy header separately, so a second one can only restrict further.
    if (!own.policy.empty()) headers.emplace_back("Content-Security-Policy", own.policy);
    return headers;
}

std::string miniOriginContentPolicy(const IOSMiniManifest& manifest, const MiniOriginSite& site) {
    std::string remote;
    if (manifest.networkMode() == MiniNetworkMode::open)
        for (const auto& host : manifest.allowedDomains)
            if (isPlainHost(host)) remote += " https://" + host;
    const std::string self = site.origin;
    std::string policy = "default-src 'none'; script-src " + self + "; style-src " + self + "; img-src " + self + " data:" + remote +
                         "; font-src " + self + "; media-src " + self + remote + "; connect-src " +
                         (remote.empty() ? std::string("'none'") : remote.substr(1)) +
                         "; frame-src 'none'; worker-src 'none'; object-src 'none'; form-action 'none'; base-uri 'none'";
    if (!site.appOrigin.empty()) policy += "; frame-ancestors " + site.appOrigin;
    return policy;
}

MiniOriginAnswer miniOriginAnswer(const MiniSchemeHandler& files, const IOSMiniManifest& manifest, const MiniOriginSite& site,
                                  std::string_view target) {
    MiniOriginAnswer answer;
    answer.headers = miniOriginHeaders(manifest, site);
    // When neither mark occurs, both searches give npos and the whole target is kept.
    target = target.substr(0, std::min(target.find('?'), target.find('#')));
    // An empty prefix or a bare "/" would match any path, so neither serves files.
    if (site.prefix.size() < 2 || !target.starts_with(site.prefix)) {
        answer.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
        answer.body = bytesOf("File not found");
        return answer;
    }
    // The prefix ends in a slash, which is put back: prefix /k3/ and target /k3/js/a.js give
    // /js/a.js.
    const std::string path = "/" + std::string(target.substr(site.prefix.size()));
    auto served = files.start(path);
    if (auto* file = std::get_if<MiniSchemeResolvedFile>(&served)) {
        answer.status = 200;
        const bool text = file->mimeType.starts_with("text/") || file->mimeType == "application/javascript" ||
                          file->mimeType == "application/json" || file->mimeType == "image/svg+xml";
        answer.headers.emplace_back("Content-Type", text ? file->mimeType + "; charset=utf-8" : file->mimeType);
        answer.body = std::move(file->data);
    } else {
        answer.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
        // The status keeps its default of 404, whatever the handler's reason.
        answer.body = bytesOf(std::get<MiniSchemeFailure>(served).message);
    }
    return answer;
}

} // namespace zuno
