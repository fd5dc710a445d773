/*
 * Carries out mini-program calls on the host side. handle picks the work by API name, and the
 * outcome holds either an optional result or an error. Stored values live in one map per app id,
 * with a byte tally beside it that has to change in step, because the quota check trusts the tally
 * instead of counting again. Fetch and toast suspend; the other calls finish at once.
 */
#include "app/MiniProgram/MiniBridgeHandlers.hpp"

#include <random>

#include "platform/foundation/URL.hpp"
#include "platform/foundation/Utf8.hpp"
#include "platform/ui/Clock.hpp"

namespace zuno {

using nlohmann::json;

namespace {

MiniHandlerOutcome success(std::optional<json> result = std::nullopt) { return {true, std::move(result), std::nullopt}; }
MiniHandlerOutcome failure(MiniBridgeErrorCode code, std::string message) {
    return {false, std::nullopt, MiniBridgeError(code, std::move(message))};
}

// Gives a pointer into args, valid only while args lives unchanged. Null stands for a missing key
// as well as for a value that is not text.
const std::string* textArg(const json& args, const char* key) {
    const auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

} // namespace

MiniBridgeHandlers::MiniBridgeHandlers(std::shared_ptr<MiniNetworkProxy> networkProxy, Storage storage)
    : MiniBridgeHandlers(std::move(networkProxy), std::move(storage), Options{}) {}

MiniBridgeHandlers::MiniBridgeHandlers(std::shared_ptr<MiniNetworkProxy> networkProxy, Storage storage, Options options)
    : networkProxy_(std::move(networkProxy)), storage_(std::move(storage)), options_(std::move(options)) {
    // Values handed in at construction count towards the quota: key "a" with value "xyz" adds 4
    // bytes.
    for (const auto& [app, values] : storage_)
        for (const auto& [key, value] : values) storageBytes_[app] += key.size() + value.size();
}

// The parameters are taken by value because the coroutine outlives the call expression that starts
// it; references could dangle across a suspension.
Task<MiniHandlerOutcome> MiniBridgeHandlers::handle(std::string api, json args, std::string appID) {
    if (!args.is_object()) args = json::object();
    if (api == "zuno.auth.requestUser") co_return handleAuthRequestUser();
    if (api == "zuno.auth.getMiniToken") co_return handleAuthGetMiniToken(appID);
    if (api == "zuno.request.fetch") co_return co_await handleRequestFetch(std::move(args));
    if (api == "zuno.storage.get") co_return handleStorageGet(args, appID);
    if (api == "zuno.storage.set") co_return handleStorageSet(args, appID);
    if (api == "zuno.ui.showToast") co_return co_await handleUIShowToast(std::move(args));
    // Names the policy supports but that have no branch above also end here, such as
    // zuno.message.send.
    co_return failure(MiniBridgeErrorCode::notAvailableInV1, api + " is not available in V1");
}

MiniHandlerOutcome MiniBridgeHandlers::handleAuthRequestUser() {
    int number;
    if (options_.randomUserNumber) {
        number = options_.randomUserNumber();
    } else {
        // Seeded once per thread. Both ends of the distribution are included, so the number has
        // five digits.
        static thread_local std::mt19937 engine{std::random_device{}()};
        number = std::uniform_int_distribution<int>(10000, 99999)(engine);
    }
    return success(json{{"mini_user_id", "user_" + std::to_string(number)}, {"nickname", "Zunora 用户"}, {"avatar", ""}});
}

// Unsigned and made on the device: a placeholder that names the program and the time. No server
// takes it as a credential, and nothing here sends it anywhere.
MiniHandlerOutcome MiniBridgeHandlers::handleAuthGetMiniToken(const std::string& appID) {
    const std::int64_t seconds = options_.nowSeconds
                                     ? options_.nowSeconds()
                                     : std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count();
    return success(json{{"token", appID + "." + std::to_string(seconds)}});
}

Task<MiniHandlerOutcome> MiniBridgeHandlers::handleRequestFetch(json args) {
    const std::string* url = textArg(args, "url");
    // Missing, non-text and unparsable addresses get the same answer, and the proxy is not called.
    if (!url || !URL::parse(*url)) co_return failure(MiniBridgeErrorCode::invalidArg, "Missing or invalid url");
    const std::string* method = textArg(args, "method");

    std::map<std::string, std::string> headers;
    if (const auto h = args.find("headers"); h != args.end() && h->is_object()) {
        // Headers are taken all or none: with {"A":"x","B":1} the copy of A is thrown away again
        // once B turns out not to be text.
        bool allText = true;
        for (const auto& [name, value] : h->items()) {
            if (!value.is_string()) {
                allText = false;
                break;
            }
            headers[name] = value.get<std::string>();
        }
        if (!allText) headers.clear();
    }
    std::optional<Bytes> body;
    // An absent or non-text body stays empty as an optional, which differs from "", a body that is
    // present with no bytes.
    if (const std::string* b = textArg(args, "body")) body = bytesOf(*b);

    try {
        // Arguments made beforehand: this compiler mishandles conditional temporaries in a co_await.
        std::string methodText = method ? *method : std::string("GET");
        std::string urlText = *url;
        auto response = co_await networkProxy_->fetch(std::move(urlText), std::move(methodText), std::move(headers), std::move(body));
        json headerObject = json::object();
        // Text that is not UTF-8 cannot be written as JSON, so such a header is left out and such
        // a body, for example an image, becomes "" while the status is kept.
        for (const auto& [name, value] : response.headers)
            if (isValidUtf8(name) && isValidUtf8(value)) headerObject[name] = value;
        const std::string text(response.body.begin(), response.body.end());
        co_return success(json{{"status", response.status}, {"headers", headerObject}, {"body", isValidUtf8(text) ? text : ""}});
    } catch (const MiniBridgeError& e) {
        // A bridge error keeps its own code, such as one the proxy chose; other exceptions are
        // reported as networkError with their text.
        co_return MiniHandlerOutcome{false, std::nullopt, e};
    } catch (const std::exception& e) {
        co_return failure(MiniBridgeErrorCode::networkError, e.what());
    }
}

MiniHandlerOutcome MiniBridgeHandlers::handleStorageGet(const json& args, const std::string& appID) {
    const std::string* key = textArg(args, "key");
    if (!key) return failure(MiniBridgeErrorCode::invalidArg, "Missing key");
    json value = nullptr;
    // Looked up with find, so reading adds no entry for the program. An unknown key succeeds with
    // null, which the page can tell from a stored "".
    if (const auto ns = storage_.find(appID); ns != storage_.end())
        if (const auto it = ns->second.find(*key); it != ns->second.end()) value = it->second;
    return success(json{{"value", value}});
}

MiniHandlerOutcome MiniBridgeHandlers::handleStorageSet(const json& args, const std::string& appID) {
    const std::string* key = textArg(args, "key");
    if (!key) return failure(MiniBridgeErrorCode::invalidArg, "Missing key");
    const std::string* value = textArg(args, "value");
    // A missing or non-text value is stored as an empty string, and its key still counts towards
    // both limits.
    const std::string text = value ? *value : std::string();
    // Checked before anything is kept, so a refused call leaves the program's storage as it was.
    const auto app = storage_.find(appID);
    const auto* values = app == storage_.end() ? nullptr : &app->second;
    const auto* old = values && values->contains(*key) ? &values->at(*key) : nullptr;
    // The key limit applies to new keys only; a program at the limit can still overwrite what it
    // has.
    if (!old && values && values->size() >= options_.storageMaxKeys)
        return failure(MiniBridgeErrorCode::quotaExceeded,
                       "Storage is full: at most " + std::to_string(options_.storageMaxKeys) + " keys per mini program");
    // Replacing "xyz" under key "ab" with "q" frees 5 bytes and adds 3, so a tally of 5 becomes 3.
    // The tally already contains the freed bytes, so the unsigned subtraction cannot wrap while
    // both maps agree.
    const std::size_t freed = old ? key->size() + old->size() : 0;
    const std::size_t after = storageBytes_[appID] - freed + key->size() + text.size();
    if (after > options_.storageMaxBytes)
        return failure(MiniBridgeErrorCode::quotaExceeded,
                       "Storage is full: at most " + std::to_string(options_.storageMaxBytes) + " bytes per mini program");
    // Value and tally are written together, after both limits have passed. From here old may point
    // at the new text, so it must not be read as the former value.
    storage_[appID][*key] = text;
    storageBytes_[appID] = after;
    return success();
}

Task<MiniHandlerOutcome> MiniBridgeHandlers::handleUIShowToast(json args) {
    const std::string* message = textArg(args, "message");
    // This copy of the pointer keeps the toast center alive through the sleep, so that hide still
    // has its object.
    const auto toasts = options_.toasts;
    // With nowhere to show a toast the call succeeds at once, without the wait.
    if (!toasts || !toasts->canShow()) co_return success();
    const auto id = toasts->show(message ? *message : std::string());
    // The page gets its answer only when the toast goes away. The catch lets a cancelled sleep
    // reach hide as well, and the call still counts as a success.
    try {
        co_await ui::sleep(options_.toastDuration);
    } catch (const std::exception&) {
        // Cancelled: hide at once.
    }
    toasts->hide(id);
    co_return success();
}

} // namespace zuno
