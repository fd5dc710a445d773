#include "app/MiniProgram/MiniFrameSite.hpp"

#include <algorithm>
#include <cctype>

#include "app/MiniProgram/MiniBridge.hpp"
#include "app/MiniProgram/MiniFrameEngine.hpp"
#include "app/MiniProgram/MiniSchemeHandler.hpp"
#include "platform/foundation/URL.hpp"

namespace zuno {

std::string miniBridgeScriptPath(const MiniOriginSite& site) { return site.prefix + "__zuno_bridge.js"; }

std::string miniEntryAddress(const MiniOriginSite& site, std::string_view entry) {
    return site.origin + site.prefix + URL::percentEncodedPath(entry);
}

std::string withBridgeScript(std::string_view html, std::string_view scriptPath) {
    std::size_t at = 0;
    // Leading blanks and a doctype stay before it, or the page would lose its standards mode.
    while (at < html.size() && std::isspace(static_cast<unsigned char>(html[at]))) ++at;
    constexpr std::string_view doctype = "<!doctype";
    const bool hasDoctype = html.size() - at >= doctype.size() &&
                            std::equal(doctype.begin(), doctype.end(), html.begin() + static_cast<std::ptrdiff_t>(at),
                                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    if (hasDoctype) {
        const auto end = html.find('>', at);
        at = end == std::string_view::npos ? html.size() : end + 1;
    } else {
        at = 0;
    }
    std::string out(html.substr(0, at));
    out += "<script src=\"";
    out += scriptPath;  // our own prefix of hex digits and a fixed name: nothing to escape
    out += "\"></script>";
    out += html.substr(at);
    return out;
}

MiniOriginAnswer miniFrameAnswer(const MiniSchemeHandler& files, const IOSMiniManifest& manifest, const MiniOriginSite& site,
                                 std::string_view target) {
    const auto path = target.substr(0, std::min(target.find('?'), target.find('#')));
    if (site.prefix.size() >= 2 && path == miniBridgeScriptPath(site)) {
        MiniOriginAnswer answer{200, miniOriginHeaders(manifest, site), {}};
        answer.headers.emplace_back("Content-Type", "application/javascript; charset=utf-8");
        answer.body = bytesOf(MiniBridge::bridgeInjectionScript());
        return answer;
    }
    auto answer = miniOriginAnswer(files, manifest, site, target);
    const bool html = answer.status == 200 && std::any_of(answer.headers.begin(), answer.headers.end(), [](const auto& h) {
                          return h.first == "Content-Type" && h.second.starts_with("text/html");
                      });
    if (html) {
        const std::string_view text(reinterpret_cast<const char*>(answer.body.data()), answer.body.size());
        answer.body = bytesOf(withBridgeScript(text, miniBridgeScriptPath(site)));
    }
    return answer;
}

std::unique_ptr<MiniFrameSession> MiniFrameSession::start(std::shared_ptr<ui::FrameOrigin> origin, std::shared_ptr<ui::DeviceChannel> channel,
                                                          const IOSMiniManifest& manifest, std::shared_ptr<MiniSchemeHandler> files,
                                                          std::shared_ptr<MiniBridge> bridge) {
    if (!origin || !files) return nullptr;
    std::unique_ptr<MiniFrameSession> session(new MiniFrameSession());
    session->mount_ = origin->mount([files, manifest, site = session->site_](std::string_view target) {
        auto a = miniFrameAnswer(*files, manifest, *site, target);
        return ui::FrameAnswer{a.status, std::move(a.headers), std::string(a.body.begin(), a.body.end())};
    });
    *session->site_ = MiniOriginSite{origin->origin(), session->mount_.prefix(), origin->parentOrigins()};
    session->entry_ = manifest.entry;
    session->engine_ = MiniFrameEngine::open(std::move(channel), session->entryAddress(), manifest.name, std::move(bridge));
    return session;
}

MiniFrameSession::~MiniFrameSession() = default;

std::string MiniFrameSession::entryAddress() const { return miniEntryAddress(*site_, entry_); }

} // namespace zuno
