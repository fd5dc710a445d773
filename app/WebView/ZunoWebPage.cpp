/*
 * Relays between the frame and the coordinator: bridge answers go down as one-key JSON objects,
 * and a navigation request is translated, decided and, if allowed, posted back for the frame to
 * follow. Both the translation and the file check rely on sitePath to recognise the program's own
 * addresses. The site, files and frame are set after construction and may stay null, so they are
 * tested before use.
 */
#include "app/WebView/ZunoWebPage.hpp"

#include <variant>

#include <nlohmann/json.hpp>

#include "app/MiniProgram/MiniFrameMessage.hpp"
#include "app/MiniProgram/MiniSchemeHandler.hpp"
#include "platform/web/BrowserFrame.hpp"

namespace zuno {

namespace {

// The part of `address` after the site's origin and prefix, without query or fragment; none
// for an address outside the site.
std::optional<std::string_view> sitePath(const MiniOriginSite* site, std::string_view address) {
    if (!site || site->prefix.empty()) return std::nullopt;
    const std::string base = site->origin + site->prefix;
    if (!address.starts_with(base)) return std::nullopt;
    return address.substr(base.size());
}

} // namespace

ZunoWebPage::ZunoWebPage(ZunoWebView::Coordinator coordinator) : coordinator_(std::move(coordinator)) {}

// Defined here because unique_ptr needs the complete BrowserFrame type to delete it.
ZunoWebPage::~ZunoWebPage() = default;

void ZunoWebPage::evaluateJavaScript(const std::string& script) {
    // A script that yields no receiver payload is dropped without notice.
    if (auto payload = miniReceiverPayload(script)) post("zunoReceiver", std::move(*payload));
}

std::string ZunoWebPage::configAddress(std::string_view frameAddress) const {
    const auto* mini = std::get_if<ZunoWebViewConfig::Mini>(&coordinator_.config.kind);
    if (const auto path = sitePath(site_.get(), frameAddress); mini && path)
        return "zuno-mini://" + mini->manifest.appID + "/" + std::string(*path);
    return std::string(frameAddress);
}

void ZunoWebPage::navigationRequested(const std::string& frameAddress) {
    // The decision is made on the configuration's form of the address, but the frame is sent its
    // own form.
    if (coordinator_.decidePolicyFor(configAddress(frameAddress)) == ZunoWebViewConfig::NavigationDecision::cancel) return;
    checkServed(frameAddress);
    post("zunoNavigate", frameAddress);
}

// Only reports a failure; the caller still sends the frame on.
void ZunoWebPage::checkServed(std::string_view frameAddress) const {
    auto path = sitePath(site_.get(), frameAddress);
    if (!path || !files_) return;
    // npos is the largest value, so min finds the earlier mark or keeps the whole path:
    // "a.html?x=1#t" becomes "a.html".
    path = path->substr(0, std::min(path->find('?'), path->find('#')));
    const auto served = files_->start("/" + std::string(*path));
    if (const auto* failure = std::get_if<MiniSchemeFailure>(&served)) coordinator_.didFail(failure->message);
}

void ZunoWebPage::post(const std::string& key, std::string value) {
    if (frame_) frame_->post(nlohmann::json{{key, std::move(value)}});
}

} // namespace zuno
