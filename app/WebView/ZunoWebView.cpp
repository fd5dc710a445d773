#include "app/WebView/ZunoWebView.hpp"

#include "app/MiniProgram/MiniBridge.hpp"
#include "app/MiniProgram/MiniContentPolicy.hpp"
#include "app/MiniProgram/MiniFrameMessage.hpp"
#include "app/MiniProgram/MiniFrameSite.hpp"
#include "app/MiniProgram/MiniSchemeHandler.hpp"
#include "app/WebView/ZunoWebPage.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/web/BrowserFrame.hpp"

namespace zuno {

namespace {

// Said once per page: the manifest's policy applies only where it narrows the host's.
void reportDroppedDirectives(const IOSMiniManifest& manifest, const MiniOriginSite& site) {
    const auto own = narrowedManifestPolicy(manifest.csp, miniOriginContentPolicy(manifest, site), site.origin);
    if (own.dropped.empty()) return;
    std::string names;
    for (const auto& name : own.dropped) names += (names.empty() ? "" : ", ") + name;
    logLine("[Mini] Manifest csp of " + escapeForLog(manifest.appID) + " may only narrow the host's; left out: " + escapeForLog(names));
}

} // namespace

void ZunoWebView::Coordinator::didFail(std::string_view description) const {
    logLine("[ZunoWebView] Navigation failed: " + escapeForLog(description));
}

ZunoWebView::ZunoWebView(ZunoWebViewConfig config, std::shared_ptr<MiniBridge> bridge, std::shared_ptr<MiniSchemeHandler> schemeHandler)
    : config(std::move(config)), bridge(std::move(bridge)), schemeHandler(std::move(schemeHandler)) {}

std::string ZunoWebView::applicationNameForUserAgent(const AppBundle& bundle) {
    return "Zunora/" + bundle.string("CFBundleShortVersionString").value_or("1.0.0");
}

std::shared_ptr<ZunoWebPage> ZunoWebView::makeUIView(const Surface& surface) const {
    std::shared_ptr<ZunoWebPage> page(new ZunoWebPage(makeCoordinator()));
    page->title_ = config.title();
    const auto* mini = std::get_if<ZunoWebViewConfig::Mini>(&config.kind);

    // A program's files are served from the frame origin where the phone had the "zuno-mini"
    // scheme; without a scheme handler the entry page cannot load.
    if (mini && schemeHandler && surface.origin) {
        auto site = std::make_shared<MiniOriginSite>();
        page->files_ = schemeHandler;
        page->mount_ = surface.origin->mount([files = schemeHandler, manifest = mini->manifest, site](std::string_view target) {
            auto a = miniFrameAnswer(*files, manifest, *site, target);
            return ui::FrameAnswer{a.status, std::move(a.headers), std::string(a.body.begin(), a.body.end())};
        });
        *site = MiniOriginSite{surface.origin->origin(), page->mount_.prefix(), surface.origin->parentOrigins(),
                               applicationNameForUserAgent(), bridge != nullptr};
        page->site_ = std::move(site);
        reportDroppedDirectives(mini->manifest, *page->site_);
    }

    // The first address is decided like any other.
    if (page->coordinator_.decidePolicyFor(config.initialAddress()) == ZunoWebViewConfig::NavigationDecision::allow) {
        if (!mini) page->firstAddress_ = config.initialAddress();
        else if (page->site_) page->firstAddress_ = miniEntryAddress(*page->site_, mini->manifest.entry);
    }
    if (!page->firstAddress_.empty()) {
        page->checkServed(page->firstAddress_);
        // Only a program's page has the bridge's message handler; any page may ask to navigate.
        std::weak_ptr<MiniBridge> handler = config.isMiniProgram() ? bridge : nullptr;
        std::weak_ptr<ZunoWebPage> weakPage = page;
        web::BrowserFrame::Options options{.src = page->firstAddress_, .view = ZunoWebPage::viewIdentifier, .title = page->title_};
        const auto maxBytes = options.maxMessageBytes;
        page->frame_ = std::make_unique<web::BrowserFrame>(surface.channel, std::move(options), [handler, weakPage, maxBytes](std::string text) {
            if (auto body = decodeMiniFrameMessage(text, maxBytes)) {
                if (auto b = handler.lock()) b->didReceive(MiniBridge::handlerName, *body);
            } else if (auto address = decodeMiniFrameNavigation(text, maxBytes)) {
                if (auto p = weakPage.lock()) p->navigationRequested(*address);
            }
        });
    }
    // Attached whatever the configuration: answers reach a page that has the bridge's script.
    if (bridge) bridge->attach(page);
    return page;
}

} // namespace zuno
