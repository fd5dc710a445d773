#include "app/Moments/MomentsSessionWiring.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "app/App/ZunoSession.hpp"
#include "app/Moments/MomentsStore.hpp"

namespace zuno::moments {

std::optional<std::string> momentsMediaBaseURL(std::string_view authBaseURL) {
    auto parsed = boost::urls::parse_uri(authBaseURL);
    if (!parsed) return std::nullopt;
    boost::urls::url url(*parsed);
    auto segments = url.segments();
    for (int i = 0; i < 2 && !segments.empty(); ++i) segments.pop_back();
    std::string path = url.path();
    if (path.empty() || path.back() != '/') path += '/';
    url.set_path(path);
    url.remove_query();
    url.remove_fragment();
    return std::string(url.buffer());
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
