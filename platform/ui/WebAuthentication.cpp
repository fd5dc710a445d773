/*
 * Holds the process's current sign-in presenter and completes browser sign-ins through a callback
 * on the host's own address. authenticate() stores one pending sign-in and waits on its promise.
 * The host passes callback targets to deliver(), which fulfils that promise if the state matches,
 * while cancel() fails it. Both empty pending_ first, so a sign-in ends once.
 */
#include "platform/ui/WebAuthentication.hpp"

#include "platform/foundation/FormEncoding.hpp"

namespace zuno::ui {

namespace {

std::shared_ptr<WebAuthenticationPresenter>& currentPresenter() {
    static std::shared_ptr<WebAuthenticationPresenter> presenter;
    return presenter;
}

} // namespace

std::shared_ptr<WebAuthenticationPresenter> webAuthenticationPresenter() { return currentPresenter(); }

void setWebAuthenticationPresenter(std::shared_ptr<WebAuthenticationPresenter> presenter) {
    currentPresenter() = std::move(presenter);
}

LoopbackWebAuthentication::LoopbackWebAuthentication(std::string origin, Opener open)
    : origin_(std::move(origin)), open_(std::move(open)) {}

std::string LoopbackWebAuthentication::redirectURI() const { return origin_ + std::string(callbackPath); }

Task<std::string> LoopbackWebAuthentication::authenticate(std::string url, std::string state) {
    // The earlier waiter fails with WebAuthenticationCancelled before its slot is reused.
    cancel();
    // This local share keeps the promise alive after deliver() or cancel() empties pending_.
    auto pending = std::make_shared<Pending>();
    pending->state = std::move(state);
    pending_ = pending;
    if (!open_ || !open_(url)) {
        // Clears the slot only if it still holds this sign-in, not one begun while the opener ran.
        if (pending_ == pending) pending_.reset();
        throw WebAuthenticationUnavailable();
    }
    co_return co_await pending->result.wait();
}

bool LoopbackWebAuthentication::isCallback(std::string_view target) {
    return target.substr(0, target.find('?')) == callbackPath;
}

std::string LoopbackWebAuthentication::callbackPage(bool completed, bool declined) {
    const char* text = !completed ? "这次登录已失效，请回到 Zunora 重试。"
                       : declined ? "登录已取消，可以关闭此页面。"
                                  : "登录已完成，可以关闭此页面。";
    return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>Zunora</title></head><body><p>") +
           text + "</p></body></html>";
}

bool LoopbackWebAuthentication::carriesError(std::string_view target) {
    const auto mark = target.find('?');
    // An error counts only with a non-empty value: "?error=denied" does, "?error=" does not.
    if (mark == std::string_view::npos) return false;
    const auto fields = form::decode(target.substr(mark + 1));
    if (!fields) return false;
    const auto error = form::value(*fields, "error");
    return error && !error->empty();
}

bool LoopbackWebAuthentication::awaits(std::string_view target) const {
    const auto mark = target.find('?');
    if (target.substr(0, mark) != callbackPath || mark == std::string_view::npos || !pending_) return false;
    const auto fields = form::decode(target.substr(mark + 1));
    // A query without a state yields no value, which equals no stored state.
    return fields && form::value(*fields, "state") == pending_->state;
}

bool LoopbackWebAuthentication::deliver(std::string_view target) {
    if (!awaits(target)) return false;
    auto pending = std::move(pending_);
    // The address is rebuilt from origin_, with the query still encoded:
    // "/oauth/callback?code=x&state=s" gains only the origin in front.
    pending->result.fulfil(redirectURI() + "?" + std::string(target.substr(target.find('?') + 1)));
    return true;
}

void LoopbackWebAuthentication::cancel() {
    if (auto pending = std::move(pending_)) pending->result.fail(std::make_exception_ptr(WebAuthenticationCancelled()));
}

} // namespace zuno::ui
