/*
 * Derives what the moments store needs from a signed-in session and pushes it into the store's
 * setters. The media queues pass through the adapter factories, so a session without a queue gives
 * the store a null seam.
 */
#include "app/Moments/MomentsSessionWiring.hpp"

#include <boost/url/parse.hpp>

#include "app/App/ZunoSession.hpp"
#include "app/Moments/MomentsStore.hpp"

namespace zuno::moments {

std::optional<std::string> momentsMediaBaseURL(std::string_view authBaseURL) {
    auto parsed = boost::urls::parse_uri(authBaseURL);
    if (!parsed) return std::nullopt;
    // A URI such as "mailto:x" parses but has no host to build a base from.
    if (!parsed->has_authority()) return std::nullopt;
    std::string path(parsed->encoded_path());
    if (!path.empty() && path.back() == '/') path.pop_back();
    for (int i = 0; i < 2; ++i) {
        const auto slash = path.rfind('/');
        path.erase(slash == std::string::npos ? 0 : slash);
    }
    return std::string(parsed->scheme()) + "://" + std::string(parsed->encoded_authority()) + path + "/";
}

std::int64_t momentsUserID(const ZunoSession& session) {
    if (session.currentUserID.get() > 0) return session.currentUserID.get();
    if (const auto& tokens = session.tokens.get())
        if (auto id = ZunoSession::userID(tokens->access)) return *id;
    return 0;
}

void wireMomentsStore(MomentsStore& store, const ZunoSession& session) {
    store.setCurrentUserID(momentsUserID(session));
    store.setZunoClient(session.zuno.get());
    store.setZunoRuntime(session.runtime.get());
    store.setMediaUploader(momentMediaUploading(session.mediaUploader.get()));
    store.setMediaDownloader(momentMediaDownloading(session.mediaDownloader.get()), momentsMediaBaseURL(session.authBaseURL()));
}

} // namespace zuno::moments
