/*
 * Loads and replaces profile covers, and caches user profiles and the friend list for the moments
 * screens. Each asynchronous operation holds the store and a copy of the account service, awaits,
 * then publishes its result or logs the failure. Cover addresses and avatar paths go through the
 * same resolver, which turns a server path into a web address. Replacing a cover runs write,
 * presign, upload, confirm and profile update in that order, and the new cover is published only
 * after the last one succeeds.
 */
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <exception>
#include <system_error>

#include "app/Moments/MomentsAccountService.hpp"
#include "app/Moments/MomentsDebugDescription.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/foundation/Unicode.hpp"
#include "platform/foundation/Utf8.hpp"

namespace zuno::moments {

namespace {

// Schemes are case-insensitive, so "HTTPS" has to match too.
bool isWebScheme(std::string_view scheme) {
    const std::string lower(unicode::lowercased(scheme));
    return lower == "http" || lower == "https";
}

// An address for the log without its query, which may be a presigned credential.
std::string addressForLog(std::string_view address) {
    // With no '?' `find` returns npos and `substr` keeps the whole address.
    return escapeForLog(address.substr(0, address.find('?')));
}

} // namespace

std::optional<std::string> MomentsStore::mediaRemoteURL(const std::string& path) const {
    if (path.empty()) return std::nullopt;
    if (auto absolute = boost::urls::parse_absolute_uri(path)) {
        // Only web addresses are fetched; any other scheme is refused.
        if (!isWebScheme(absolute->scheme())) return std::nullopt;
        return std::string(absolute->buffer());
    }
    if (!mediaBaseURL_) return std::nullopt;
    auto base = boost::urls::parse_uri(*mediaBaseURL_);
    auto reference = boost::urls::parse_uri_reference(path);
    if (!base || !reference || !isWebScheme(base->scheme())) return std::nullopt;
    boost::urls::url resolved;
    if (boost::urls::resolve(*base, *reference, resolved).has_error()) return std::nullopt;
    return std::string(resolved.buffer());
}

std::string MomentsStore::httpBodySnippet(const Bytes& body) {
    if (body.empty()) return "<empty>";
    // Bounds what an error message can carry: a 600-byte ASCII body yields its first 512 bytes.
    // The placeholder below reports the full size instead.
    const std::size_t n = std::min<std::size_t>(body.size(), 512);
    const ByteView head(body.data(), n);
    if (isValidUtf8(head)) {
        std::string text(reinterpret_cast<const char*>(body.data()), n);
        if (!text.empty()) {
            // Newlines become spaces so that the snippet stays on one line of the error text.
            std::replace(text.begin(), text.end(), '\n', ' ');
            return text;
        }
    }
    return "<" + std::to_string(body.size()) + " bytes non-utf8>";
}

std::optional<Bytes> MomentsStore::momentCoverPreviewDataFor(std::int64_t userID) const {
    // The current user's cover has its own published field, which `hydrateMomentCoverPreview` and
    // `setMomentCoverImage` fill along with the map.
    if (userID == currentUserID_) return momentCoverPreviewData.get();
    const auto& byUser = momentCoverPreviewDataByUserID.get();
    if (auto it = byUser.find(userID); it != byUser.end()) return it->second;
    return std::nullopt;
}

// Leaves the cover's address, id and preview alone, so the previous cover stays on show beside the
// error.
void MomentsStore::setMomentCoverSelectionError(const std::string& message) {
    momentCoverState = std::string("failed");
    momentCoverError = message;
    logLine("[MomentsCover] selection failed error=" + escapeForLog(message));
}

Task<void> MomentsStore::loadMomentCover(std::int64_t userID) {
    // Keeps the store alive while the coroutine is suspended. The service is copied for a similar
    // reason: `setZunoClient` may replace the member during the wait.
    auto self = shared_from_this();
    auto service = accountService_;
    if (userID <= 0 || !service) co_return;
    momentCoverError = std::nullopt;
    MomentCoverResult result;
    std::exception_ptr failure;
    try {
        result = co_await service->momentCover(userID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::string description = debugDescription(failure);
        momentCoverError = description;
        logLine("[MomentsCover] load failed userID=" + std::to_string(userID) + " error=" + escapeForLog(description));
        co_return;
    }
    // An answer about another user is dropped before it can overwrite any cover.
    if (result.userID != userID) co_return;
    // Compared after the wait, so a user change in the meantime is respected. Other users' covers
    // reach only the per-user map, through the call below.
    if (userID == currentUserID_) {
        momentCoverURL = result.url;
        momentCoverMediaFileID = result.mediaFileID;
    }
    co_await hydrateMomentCoverPreview(result.url, userID);
}

Task<void> MomentsStore::hydrateMomentCoverPreview(std::string url, std::int64_t userID) {
    auto self = shared_from_this();
    const auto address = mediaRemoteURL(url);
    auto service = accountService_;
    // A user without a cover has an empty address, which does not resolve, so the old preview is
    // cleared here rather than left on show. A missing service clears it as well.
    if (!address || !service) {
        if (userID > 0) momentCoverPreviewDataByUserID.modify([&](auto& byUser) { byUser.erase(userID); });
        if (userID == currentUserID_) momentCoverPreviewData = std::nullopt;
        co_return;
    }
    HttpResponse response;
    std::exception_ptr failure;
    try {
        response = co_await service->fetch(*address);
        // Thrown inside the try so that a bad status and a transport error share the failure path
        // below.
        if (response.status < 200 || response.status > 299)
            throw ZunoError::network("moment cover HTTP " + std::to_string(response.status));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The map entry is left in place, so a passing network error does not blank another user's
        // last loaded cover.
        if (userID == currentUserID_) momentCoverPreviewData = std::nullopt;
        logLine("[MomentsCover] hydrate failed url=" + addressForLog(url) +
                " error=" + escapeForLog(debugDescription(failure)));
        co_return;
    }
    // The body is copied into the map first and moved afterwards; the other order would put a
    // moved-from body in the map.
    if (userID > 0) momentCoverPreviewDataByUserID.modify([&](auto& byUser) { byUser[userID] = response.body; });
    if (userID == currentUserID_) momentCoverPreviewData = std::move(response.body);
}

// Each remote step has its own try that rethrows with the step's name and the byte count, and the
// outer try collects whatever was thrown. The published error therefore tells how far the upload
// got, for example "step=put status=403".
Task<void> MomentsStore::setMomentCoverImage(Bytes data, std::string contentType, std::string fileExt) {
    auto self = shared_from_this();
    auto service = accountService_;
    // This check and the next set only the error; `momentCoverState` keeps its value because no
    // upload has begun.
    if (!service) {
        momentCoverError = std::string("moment_cover_failed step=prepare reason=client_unavailable");
        co_return;
    }
    if (data.empty()) {
        momentCoverError = std::string("moment_cover_failed step=prepare reason=empty_image bytes=0");
        co_return;
    }
    momentCoverState = std::string("uploading");
    momentCoverError = std::nullopt;
    const auto bytes = static_cast<std::int64_t>(data.size());
    const std::string size = std::to_string(bytes);
    // Stays empty until a name is chosen, which tells the cleanup below whether there is a file to
    // remove.
    std::filesystem::path file;
    std::exception_ptr failure;
    std::int64_t confirmedID = 0;
    std::string coverURL;
    try {
        // The cover is stored unencrypted: other users' clients fetch it as a plain picture.
        file = draftDirectory() / (SendDraft::newClientMsgID() + "." + fileExt);
        // `putFile` takes a path, so the picture has to be on disk before the upload.
        paths::writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        MediaPresignRequest request;
        request.clientRequestID = "moment-cover-" + SendDraft::newClientMsgID();
        request.fileType = 1;
        request.scope = 5;
        request.contentType = contentType;
        request.fileExt = fileExt;
        request.fileSize = bytes;
        MediaPresignResult presign;
        try {
            presign = co_await service->presignMedia(std::move(request));
        } catch (...) {
            throw ZunoError::network("moment_cover_failed step=presign bytes=" + size + " contentType=" + contentType +
                                     " error=" + debugDescription(std::current_exception()));
        }
        const std::string presignID = std::to_string(presign.id);
        auto uploadAddress = boost::urls::parse_absolute_uri(presign.uploadURL);
        // Unlike a cover path, the upload address is not resolved against the media base: it must
        // already be a full web address.
        if (presign.uploadURL.empty() || !uploadAddress || !isWebScheme(uploadAddress->scheme()))
            throw ZunoError::payload("moment_cover_failed step=presign reason=missing_upload_url mediaFileID=" + presignID +
                                     " bytes=" + size);
        HttpResponse put;
        try {
            put = co_await service->putFile(presign.uploadURL, contentType, file);
        } catch (...) {
            throw ZunoError::network("moment_cover_failed step=put mediaFileID=" + presignID + " bytes=" + size +
                                     " error=" + debugDescription(std::current_exception()));
        }
        // `putFile` can return normally with an error status, so the status is checked apart from
        // the exceptions above. The body snippet carries the server's reason.
        if (put.status < 200 || put.status > 299)
            throw ZunoError::network("moment_cover_failed step=put status=" + std::to_string(put.status) +
                                     " mediaFileID=" + presignID + " bytes=" + size + " body=" + httpBodySnippet(put.body));
        MediaStatusResult confirmed;
        try {
            confirmed = co_await service->confirmMedia(presign.id, bytes, contentType, "");
        } catch (...) {
            throw ZunoError::network("moment_cover_failed step=confirm mediaFileID=" + presignID + " bytes=" + size +
                                     " error=" + debugDescription(std::current_exception()));
        }
        // The confirmed address is preferred; the path from the presign step stands in when the
        // server returns none.
        coverURL = confirmed.url.empty() ? presign.uploadPath : confirmed.url;
        // Checked before the profile update, so the profile is never pointed at a zero media id or
        // an empty address.
        if (confirmed.id == 0 || coverURL.empty())
            throw ZunoError::payload("moment_cover_failed step=confirm reason=missing_confirmed_url mediaFileID=" +
                                     std::to_string(confirmed.id) + " presignID=" + presignID + " bytes=" + size);
        confirmedID = confirmed.id;
        try {
            co_await service->updateMomentCover(confirmed.id, coverURL);
        } catch (...) {
            // The query is cut off because this text is also published as `momentCoverError`, not
            // just logged.
            throw ZunoError::network("moment_cover_failed step=update_profile mediaFileID=" + std::to_string(confirmed.id) +
                                     " bytes=" + size + " url=" + coverURL.substr(0, coverURL.find('?')) +
                                     " error=" + debugDescription(std::current_exception()));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after success and failure alike. A file that cannot be removed now is tried again when
    // the store's destructor deletes the draft directory.
    if (!file.empty()) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    // The cover's address, id and preview have not been touched yet, so the earlier cover survives
    // a failed replacement.
    if (failure) {
        const std::string description = debugDescription(failure);
        momentCoverState = std::string("failed");
        momentCoverError = description;
        logLine("[MomentsCover] set failed error=" + escapeForLog(description));
        co_return;
    }
    momentCoverMediaFileID = confirmedID;
    momentCoverURL = coverURL;
    // The preview comes from the picked bytes, which saves fetching the picture just uploaded.
    momentCoverPreviewData = data;
    if (currentUserID_ > 0) momentCoverPreviewDataByUserID.modify([&](auto& byUser) { byUser[currentUserID_] = data; });
    // Set after the other fields, so an observer that sees "ready" already finds the new address,
    // id and preview.
    momentCoverState = std::string("ready");
    logLine("[MomentsCover] set succeeded mediaFileID=" + std::to_string(confirmedID) + " url=" + addressForLog(coverURL));
}

Task<void> MomentsStore::loadUserProfile(std::int64_t userID) {
    auto self = shared_from_this();
    auto service = accountService_;
    if (userID <= 0 || !service) co_return;
    UserSearchResult result;
    std::exception_ptr failure;
    try {
        result = co_await service->userProfile(userID);
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is only logged, and the cached profile and the names on the posts stay as they
    // were.
    if (failure) {
        logLine("[MomentsProfile] load failed userID=" + std::to_string(userID) +
                " error=" + escapeForLog(debugDescription(failure)));
        co_return;
    }
    updateCachedUserProfile(userID, result.nickname, result.avatarURL);
}

Task<void> MomentsStore::loadViewerFriends() {
    auto self = shared_from_this();
    auto service = accountService_;
    if (!service) co_return;
    std::vector<FriendSummary> listed;
    std::exception_ptr failure;
    try {
        listed = co_await service->listFriends();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logLine("[MomentsProfile] friends failed error=" + escapeForLog(debugDescription(failure)));
        co_return;
    }
    // The list is built aside and assigned in one step, so observers never see it half filled. A
    // user with no friends ends with an empty list, which differs from the none that means not
    // loaded.
    std::vector<MomentUserProfile> friends;
    friends.reserve(listed.size());
    for (const auto& f : listed) {
        if (f.userID <= 0) continue;
        std::string name(unicode::trimmed(f.nickname));
        // A friend with id 42 and a blank nickname is listed as "用户42", so each row has a name.
        if (name.empty()) name = "用户" + std::to_string(f.userID);
        friends.push_back(MomentUserProfile{f.userID, std::move(name), f.avatarURL});
    }
    viewerFriends = std::optional<std::vector<MomentUserProfile>>(std::move(friends));
}

// A blank field never erases a known one. With "Ann" and "a.png" cached, an update of "" and
// "b.png" stores "Ann" and "b.png".
void MomentsStore::updateCachedUserProfile(std::int64_t userID, const std::string& nickname, const std::string& avatarURL) {
    if (userID <= 0) return;
    const auto& profiles = userProfilesByID.get();
    const auto cached = profiles.find(userID);
    // The member pointer lets one lambda merge both fields. `cached` points into the live map, so
    // both merges finish before `modify` changes it.
    const auto merged = [&](const std::string& given, const std::string MomentUserProfile::*field) {
        std::string value(unicode::trimmed(given));
        if (value.empty() && cached != profiles.end()) value = std::string(unicode::trimmed(cached->second.*field));
        return value;
    };
    MomentUserProfile entry{userID, merged(nickname, &MomentUserProfile::nickname),
                            merged(avatarURL, &MomentUserProfile::avatarURL)};
    userProfilesByID.modify([&](auto& map) { map[userID] = std::move(entry); });
    // Comes after the store, because `displayName` reads the new nickname from the map.
    applyKnownProfile(userID);
}

// Rewrites the author name on each loaded post of this user. Without a usable nickname the current
// user's posts show "我" and those of user 42 show "用户42".
void MomentsStore::applyKnownProfile(std::int64_t userID) {
    const std::string name = displayName(userID, isCurrentUser(userID) ? std::string("我") : "用户" + std::to_string(userID));
    for (std::size_t i = 0; i < moments->size(); ++i) {
        if ((*moments)[i].authorID != userID) continue;
        moments.modify([&](std::vector<Moment>& list) { list[i].author = name; });
    }
}

// Gives none for an unknown user and for an avatar path that is empty or does not resolve. The
// path is resolved on each call, so a changed media base takes effect without reloading profiles.
std::optional<std::string> MomentsStore::avatarURL(std::int64_t userID) const {
    const auto& profiles = userProfilesByID.get();
    auto it = profiles.find(userID);
    if (it == profiles.end()) return std::nullopt;
    return mediaRemoteURL(it->second.avatarURL);
}

} // namespace zuno::moments
