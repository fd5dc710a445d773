/*
 * Draws a running program's screen from the store's state and ties the page's life to the time the
 * screen is shown. body() hooks appeared() and disappeared() to the view: the first opens the page
 * through openPage_, the second lets go of it, and body() only leaves room for it. The title bar's
 * close button runs close(), which tells the store before the screen goes away. presenting_ and
 * page_ are the state these methods share, and they make repeated calls harmless.
 */
#include "app/MiniProgram/MiniContainerScreen.hpp"

#include "app/Theme/ZunoTheme.hpp"
#include "app/WebView/WebViewNavigationBar.hpp"
#include "app/WebView/ZunoWebPage.hpp"
#include "app/WebView/ZunoWebView.hpp"
#include "platform/ui/DeviceChannel.hpp"
#include "platform/ui/FrameOrigin.hpp"

namespace zuno {

using namespace ui;
using namespace mini_host_state;

MiniContainerScreen::MiniContainerScreen(std::shared_ptr<MiniProgramStore> store, PageOpener openPage,
                                         std::shared_ptr<MiniToastCenter> toasts)
    : store_(std::move(store)), openPage_(std::move(openPage)), toasts_(std::move(toasts)) {
    if (store_) observe(*store_);
    // A null toast centre is accepted: body() then draws no toasts and the appear and disappear
    // steps skip it.
    if (toasts_) observe(*toasts_);
}

// Covers a screen destroyed while still showing; after an ordinary disappearance both flags of
// that work are already clear, so nothing is undone twice.
MiniContainerScreen::~MiniContainerScreen() { disappeared(); }

MiniContainerScreen::PageOpener MiniContainerScreen::browserPage() {
    return [](MiniProgramStore& store) -> std::shared_ptr<void> {
        const auto view = webView(store);
        if (!view) return nullptr;
        // Origin and channel are asked for when the page opens, not when the opener is made, which
        // as a default argument happens at construction.
        return view->makeUIView(ZunoWebView::Surface{frameOrigin(), deviceChannel()});
    };
}

std::optional<ZunoWebView> MiniContainerScreen::webView(const MiniProgramStore& store) {
    const auto& manifest = store.activeManifest.get();
    if (!manifest) return std::nullopt;
    // A store without a package path names the root, as a file address would.
    return ZunoWebView(ZunoWebViewConfig{ZunoWebViewConfig::Mini{*manifest, store.packagePath.value_or("/")}}, store.bridge,
                       store.schemeHandler);
}

// A second appearance neither announces the presenter again nor opens another page. If no page
// could be opened, page_ stays null and the next appearance tries again.
void MiniContainerScreen::appeared() {
    if (!presenting_ && toasts_) {
        toasts_->presenterAppeared();
        presenting_ = true;
    }
    if (!page_ && openPage_ && store_ && store_->activeManifest.get()) page_ = openPage_(*store_);
}

void MiniContainerScreen::disappeared() {
    if (presenting_ && toasts_) toasts_->presenterDisappeared();
    presenting_ = false;
    // Gives up this screen's hold on the page; a later appearance opens a new one.
    page_.reset();
}

// Leaves through the store's crash path with USER_CLOSE as the message. The page is dropped here
// already, so the disappearance that follows finds page_ empty and has just the toast presenter
// left to sign off.
void MiniContainerScreen::close() {
    store_->simulateCrash("USER_CLOSE");
    page_.reset();
    dismiss();
}

View MiniContainerScreen::body() {
    // The handlers below hold this pointer, so the screen lives as long as a view that carries
    // them.
    auto self = std::static_pointer_cast<MiniContainerScreen>(shared_from_this());
    Children content;
    const auto& manifest = store_->activeManifest.get();
    if (manifest) {
        content.push_back(WebViewNavigationBar{manifest->name, manifest->developerDomain,
                                               manifest->networkMode() == MiniNetworkMode::proxy, [self] { self->close(); }}
                              .body());
        if (store_->visibleSecurityBanner.get())
            content.push_back(Text(bannerText)
                                  .font(Font::caption())
                                  .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
                                  .padding(8)
                                  .background(ZunoTheme::primary().opacity(0.12))
                                  .accessibilityIdentifier(bannerIdentifier));
        Children toasts;
        if (toasts_)
            for (const auto& t : toasts_->toasts.get())
                toasts.push_back(Text(t.message)
                                     .foregroundColor(Color::whiteColor())
                                     .padding(EdgeInsets{8, 14, 8, 14})
                                     .background(ShapeSpec::rounded(8), Color::black().opacity(0.75))
                                     .accessibilityIdentifier("MiniToast-" + std::to_string(t.id)));
        // Toasts take a row of their own: the page's frame lies above anything drawn over its area.
        if (!toasts.empty()) content.push_back(VStack({8, Alignment::center}, toasts).padding(8));
        // A white area taking the remaining room; the page is opened in appeared(), not built
        // here.
        content.push_back(ColorView(Color::whiteColor())
                              .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
                              .accessibilityIdentifier(ZunoWebPage::viewIdentifier));
    } else {
        // The state holds one alternative at a time, so at most one of these sets the message. Any
        // other state leaves it unset and shows the spinner; an empty text still counts as a
        // message.
        const auto& state = store_->state.get();
        std::optional<std::string> message;
        if (const auto* e = std::get_if<VisibleError>(&state)) message = e->code;
        if (const auto* c = std::get_if<Crashed>(&state)) message = c->message;
        Children centre;
        if (message) {
            centre.push_back(SystemImage("exclamationmark.triangle").font(Font::largeTitle()).foregroundColor(Color::red_()));
            centre.push_back(Text(*message).foregroundColor(ZunoTheme::textSecondary()).accessibilityIdentifier("MiniContainerMessage"));
        } else {
            centre.push_back(ProgressView());
            centre.push_back(Text("加载中...").foregroundColor(ZunoTheme::textSecondary()));
        }
        content.push_back(VStack({12, Alignment::center}, centre).frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity}));
    }
    return VStack({0, Alignment::center}, content)
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .navigationBarBackButtonHidden()
        .onAppear([self] { self->appeared(); })
        .onDisappear([self] { self->disappeared(); })
        .accessibilityIdentifier(identifier);
}

} // namespace zuno
