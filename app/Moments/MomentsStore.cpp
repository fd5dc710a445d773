/*
 * Holds the store's construction, dependency setters, visibility filter and post lookups, none of
 * which waits on the network. The setters may run again at any time, for instance when the session
 * changes, and setting the user also recomputes which loaded posts count as their own. The lookups
 * scan the published list from the front and hand out copies or an index, never references into
 * it. The two visibility converters translate between the screen model's enum and the core's enum
 * of the same name.
 */
#include "app/Moments/MomentsStore.hpp"

#include <algorithm>
#include <system_error>

#include "app/Moments/MomentsAccountService.hpp"
#include "core/Runtime/ZunoRuntime.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno::moments {

// A service passed in wins over one made from the client; with neither, `momentService_` stays
// null. The client is copied rather than moved because three members are initialised from it.
MomentsStore::MomentsStore(std::shared_ptr<ZunoClient> zunoClient, std::shared_ptr<MomentsRuntimePublishing> momentPublisher,
                           std::shared_ptr<MomentsServing> momentService,
                           std::shared_ptr<MomentMediaUploading> mediaUploader, std::int64_t currentUserID,
                           std::optional<std::vector<Moment>> initial)
    : zunoClient_(zunoClient), accountService_(momentsAccountServing(zunoClient)),
      momentPublisher_(std::move(momentPublisher)),
      momentService_(momentService ? std::move(momentService) : momentsServing(zunoClient)),
      mediaUploader_(std::move(mediaUploader)), currentUserID_(currentUserID) {
    if (initial) moments = std::move(*initial);
    // Must follow the assignment of `moments`: it sets `isMine` on the initial posts, whatever
    // value they came with.
    setCurrentUserID(currentUserID);
}

MomentsStore::~MomentsStore() {
    // An empty path means that no draft directory was set, so there is nothing to delete.
    if (draftDirectory_.empty()) return;
    std::error_code ignored;
    // The error code overload keeps a failed deletion from throwing out of the destructor.
    std::filesystem::remove_all(draftDirectory_, ignored);
}

void MomentsStore::setZunoClient(std::shared_ptr<ZunoClient> client) {
    // Read before the move below, which leaves `client` null and would make the log line report no
    // client.
    const bool has = client != nullptr;
    zunoClient_ = client;
    accountService_ = momentsAccountServing(client);
    momentService_ = momentsServing(std::move(client));
    logLine(std::string("[MomentsStore] setZunoClient hasClient=") + logFlag(has));
}

void MomentsStore::setAccountService(std::shared_ptr<MomentsAccountServing> service) { accountService_ = std::move(service); }

// The publisher is an aliasing pointer: it refers to the runtime's moments part but counts as an
// owner of the whole runtime. A null runtime clears the publisher.
void MomentsStore::setZunoRuntime(std::shared_ptr<ZunoRuntime> runtime) {
    const bool has = runtime != nullptr;
    // The moments part lives exactly as long as its runtime.
    momentPublisher_ = runtime ? std::shared_ptr<MomentsRuntimePublishing>(runtime, &runtime->moments()) : nullptr;
    logLine(std::string("[MomentsStore] setZunoRuntime hasRuntime=") + logFlag(has));
}

// With user 7, posts by author 7 become own and other known authors' posts do not; with user 0, no
// post with a known author is own.
void MomentsStore::setCurrentUserID(std::int64_t userID) {
    currentUserID_ = userID;
    const std::size_t count = moments->size();
    // The live size is checked on each turn as well, so the index stays in range if the list
    // shrinks during a `modify`.
    for (std::size_t i = 0; i < count && i < moments->size(); ++i) {
        // Without a usable author id ownership cannot be worked out, so the post keeps the flag it
        // has.
        if ((*moments)[i].authorID <= 0) continue;
        const bool mine = userID > 0 && userID == (*moments)[i].authorID;
        moments.modify([&](std::vector<Moment>& list) { list[i].isMine = mine; });
    }
}

void MomentsStore::setMediaUploader(std::shared_ptr<MomentMediaUploading> uploader) {
    const bool has = uploader != nullptr;
    mediaUploader_ = std::move(uploader);
    logLine(std::string("[MomentsStore] setMediaUploader hasUploader=") + logFlag(has));
}

void MomentsStore::setMediaDownloader(std::shared_ptr<MomentMediaDownloading> downloader,
                                      std::optional<std::string> mediaBaseURL) {
    const bool has = downloader != nullptr;
    mediaDownloader_ = std::move(downloader);
    mediaBaseURL_ = std::move(mediaBaseURL);
    logLine(std::string("[MomentsStore] setMediaDownloader hasDownloader=") + logFlag(has) +
            " mediaBaseURL=" + (mediaBaseURL_ ? escapeForLog(*mediaBaseURL_) : std::string("nil")));
}

std::vector<Moment> MomentsStore::visibleMoments(std::int64_t viewerID, bool isSelfArchive) const {
    std::vector<Moment> out;
    for (const auto& m : moments.get()) {
        bool included = false;
        // `isSelfArchive` lifts the visibility check for own posts only; other posts still go
        // through the switch. Outside the archive an own private post is left out too.
        if ((isSelfArchive && m.isMine) || !m.visibility) {
            // A post whose visibility the server did not tell is one it gave this viewer.
            included = true;
        } else {
            switch (*m.visibility) {
            case MomentVisibility::public_:
            case MomentVisibility::friends: included = true; break;
            case MomentVisibility::private_: included = false; break;
            // An empty allow set shows the post to nobody, while an empty deny set below shows it
            // to everybody. Viewer 5 with the set {5} is let in here and kept out there.
            case MomentVisibility::partialAllow: included = m.allowedViewerIDs.contains(viewerID); break;
            case MomentVisibility::partialDeny: included = !m.deniedViewerIDs.contains(viewerID); break;
            }
        }
        if (included) out.push_back(m);
    }
    return out;
}

bool MomentsStore::validateVisibility() const {
    return !(requiresPicker(draftVisibility.get()) && selectedViewerIDs->empty());
}

std::string MomentsStore::displayName(std::int64_t userID, const std::string& fallback) const {
    const auto& profiles = userProfilesByID.get();
    if (auto it = profiles.find(userID); it != profiles.end()) {
        const auto name = unicode::trimmed(it->second.nickname);
        // A nickname that is blank after trimming counts as missing, so the caller's fallback is
        // used instead of an empty name.
        if (!name.empty()) return std::string(name);
    }
    return fallback;
}

// The index holds only until the list changes, so code that suspends or modifies the list must
// look it up again.
std::optional<std::size_t> MomentsStore::indexOf(std::int64_t id) const {
    const auto& list = moments.get();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id) return i;
    return std::nullopt;
}

std::optional<Moment> MomentsStore::moment(std::int64_t id) const {
    for (const auto& m : moments.get())
        if (m.id == id) return m;
    return std::nullopt;
}

namespace {
std::vector<Moment> newestFirst(std::vector<Moment> list) {
    // The sort is stable, so posts with the same `createdAt` keep their order in the list.
    std::stable_sort(list.begin(), list.end(), [](const Moment& a, const Moment& b) { return a.createdAt > b.createdAt; });
    return list;
}
} // namespace

// Matches the displayed name exactly, so two people with the same name are mixed together, and a
// profile update that renames an author changes what matches. `momentsByAuthorID` depends on
// neither.
std::vector<Moment> MomentsStore::momentsBy(const std::string& author) const {
    std::vector<Moment> out;
    for (const auto& m : moments.get())
        if (m.author == author) out.push_back(m);
    return newestFirst(std::move(out));
}

std::vector<Moment> MomentsStore::momentsByAuthorID(std::int64_t authorID) const {
    std::vector<Moment> out;
    for (const auto& m : moments.get())
        if (m.authorID == authorID) out.push_back(m);
    return newestFirst(std::move(out));
}

CommentKind MomentsStore::commentKind(std::int32_t commentType) noexcept {
    switch (commentType) {
    case 2: return CommentKind::image;
    case 3: return CommentKind::video;
    case 4: return CommentKind::voice;
    // Type 1 and any unknown number are shown as text.
    default: return CommentKind::text;
    }
}

// The switch has no default, which lets a compiler warn when an enumerator is added but not
// mapped. The final return covers values outside the enum and picks `friends`, as the draft does
// by default.
zuno::MomentVisibility MomentsStore::momentVisibilityForZunoCore(MomentVisibility visibility) noexcept {
    switch (visibility) {
    case MomentVisibility::public_: return zuno::MomentVisibility::public_;
    case MomentVisibility::friends: return zuno::MomentVisibility::friends;
    case MomentVisibility::private_: return zuno::MomentVisibility::private_;
    case MomentVisibility::partialAllow: return zuno::MomentVisibility::partialAllow;
    case MomentVisibility::partialDeny: return zuno::MomentVisibility::partialDeny;
    }
    return zuno::MomentVisibility::friends;
}

MomentVisibility MomentsStore::momentVisibilityFromZunoCore(zuno::MomentVisibility visibility) noexcept {
    switch (visibility) {
    case zuno::MomentVisibility::public_: return MomentVisibility::public_;
    case zuno::MomentVisibility::friends: return MomentVisibility::friends;
    case zuno::MomentVisibility::private_: return MomentVisibility::private_;
    case zuno::MomentVisibility::partialAllow: return MomentVisibility::partialAllow;
    case zuno::MomentVisibility::partialDeny: return MomentVisibility::partialDeny;
    }
    return MomentVisibility::friends;
}

} // namespace zuno::moments
