/*
 * Runs each media upload as a chain of coroutines. Enqueue packs its arguments into a call record,
 * runCall reports the opening states and turns a failure into a closing state, and runPipeline
 * does the encrypting, presigning, uploading and confirming in between. The record lives in
 * runCall's frame and is lent to the pipeline by reference, so it outlasts each step that reports
 * through it. Uploads share only the constant parts, so the services and the queue's listener may
 * be used by several uploads at once.
 */
#include "core/Media/MediaUploadQueue.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <boost/url/parse.hpp>

#include "core/Media/MediaFileError.hpp"
#include "core/Media/TemporaryFileGuard.hpp"
#include "core/Media/URLSessionMediaPresignedUploader.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/net/ErrorDescription.hpp"

namespace zuno {

// What a queue was built with; shared with every running call so a call outlives its queue.
struct MediaUploadQueueParts {
    std::shared_ptr<MediaUploadClient> client;
    std::shared_ptr<MediaCryptoServicing> crypto;
    std::shared_ptr<MediaPresignedUploading> uploader;
    // Compared with the status numbers the server answers; the constructor overwrites both
    // defaults with its own arguments.
    std::int32_t readyStatus = 4;
    std::int32_t processingStatus = 3;
    MediaUploadStateListener onState;
};

namespace {

constexpr const char* uploadTag = "[MediaUploadQueue] ";

struct UploadCall {
    std::shared_ptr<const MediaUploadQueueParts> parts;
    std::filesystem::path url;
    std::int32_t fileType = 0;
    std::int32_t scope = 0;
    std::string contentType;
    std::string fileExt;
    std::string clientRequestID;
    MediaUploadStateListener onState;
    // Set once a permanent failure has been sent, so that runCall does not report the same failure
    // a second time.
    bool reportedPermanent = false;

    // The call's own listener hears each state before the queue's.
    void emitLocal(const MediaUploadState& state) {
        // The flag is set before the listeners run, so it holds even if one of them throws.
        if (state.is<MediaUploadState::FailedPermanent>()) reportedPermanent = true;
        if (onState) onState(state);
        if (parts->onState) parts->onState(state);
    }

    // Decides whether an unfinished file still counts as a successful upload. With the default
    // processing status 3, file type 2 in scope 3 is accepted, while the same answer in scope 1 is
    // not.
    bool acceptsProcessingResult(std::int32_t status) const {
        return status == parts->processingStatus && fileType == 2 && (scope == 3 || scope == 4);
    }
};

std::int64_t fileSize(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // On POSIX the value of this error code is an errno number, which is what fromReadErrno takes.
    if (ec) throw MediaFileError::fromReadErrno(ec.value());
    // The size arrives unsigned; a value above INT64_MAX would turn negative in the cast below.
    if (size > static_cast<std::uintmax_t>(INT64_MAX)) throw MediaFileError(MediaFileError::Code::fileReadUnknown);
    return static_cast<std::int64_t>(size);
}

// Only a malformed or refused payload is final; everything else may succeed when tried again.
bool isTerminalFailure(const std::exception_ptr& error) {
    // An exception_ptr cannot be inspected directly, so it is rethrown here for the handlers to
    // tell its type. The pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const ZunoError& e) {
        return e.is<ZunoError::Payload>();
    } catch (...) {
        return false;
    }
}

// Every result carries the prepared upload's moment envelope and header version.
MediaUploadResult resultOf(const MediaStatusResult& answer, MediaUploadState state, const PreparedMediaUpload& prepared) {
    // The values are matched to the result's fields by position. Both ids have the same type, so
    // swapping them would still compile.
    return MediaUploadResult{answer.id,  answer.objectID,         std::move(state),
                             answer.url, prepared.momentEnvelope, prepared.headerVersion};
}

// Holds only a reference to the call, so the caller must keep it alive across every co_await here.
// Failures leave as exceptions, and runCall maps them to a closing state.
Task<MediaUploadResult> runPipeline(UploadCall& call) {
    const auto& parts = *call.parts;

    const PreparedMediaUpload prepared = co_await parts.crypto->prepareForUpload(call.url, call.fileType, call.scope);
    // The encrypted body is a full-size copy made for this upload alone: gone when it ends.
    const TemporaryFileGuard body(prepared.encryptedBodyURL);
    // Hash and size are taken from the encrypted file, not the picked one, because those are the
    // bytes being uploaded; presign and confirm both send them.
    const std::string hash = co_await parts.crypto->sha256(prepared.encryptedBodyURL);
    const std::int64_t size = fileSize(prepared.encryptedBodyURL);
    logLine(std::string(uploadTag) + "prepared hash=" + hash + " size=" + std::to_string(size) +
            " headerVersion=" + std::to_string(prepared.headerVersion) +
            " hasMomentEnvelope=" + logFlag(!prepared.momentEnvelope.empty()) +
            " hasProcessorEnvelope=" + logFlag(!prepared.processorEnvelope.empty()));

    call.emitLocal(MediaUploadState::checkingInstantUpload());
    MediaPresignRequest request{call.clientRequestID, call.fileType,  call.scope,
                                call.contentType,     call.fileExt,   size,
                                hash,                 prepared.encryptedHeader, prepared.headerVersion,
                                prepared.processorEnvelope};
    const MediaPresignResult presign = co_await parts.client->presignMedia(request);

    // The upload ends here without a PUT or a confirm, and the guard removes the encrypted copy
    // unused.
    if (presign.instantReady) {
        call.emitLocal(MediaUploadState::ready(presign.id));
        logLine(std::string(uploadTag) + "instant ready mediaFileID=" + std::to_string(presign.id) +
                " objectID=" + std::to_string(presign.objectID));
        // There is no status answer on this path, so the presign answer's path fills the url
        // field.
        co_return MediaUploadResult{presign.id,         presign.objectID,          MediaUploadState::ready(presign.id),
                                    presign.uploadPath, prepared.momentEnvelope, prepared.headerVersion};
    }

    call.emitLocal(MediaUploadState::presigning());
    // The parsed view points into presign.uploadURL and owns no text, so presign must stay alive
    // and unchanged while it is used.
    auto parsed = boost::urls::parse_uri_reference(presign.uploadURL);
    // An empty string is a valid URI reference and would parse, so it needs its own test. A
    // relative reference passes as well and is logged with the host "nil".
    if (presign.uploadURL.empty() || !parsed) {
        call.emitLocal(MediaUploadState::failedPermanent("missing upload URL"));
        throw ZunoError::payload("missing upload URL");
    }
    // The address's query is the upload's credential: only its host is ever logged.
    const std::string host = parsed->has_authority() && !parsed->encoded_host().empty()
                                 ? escapeForLog(std::string(parsed->encoded_host()))
                                 : std::string("nil");
    logLine(std::string(uploadTag) + "presign ok mediaFileID=" + std::to_string(presign.id) +
            " objectID=" + std::to_string(presign.objectID) + " uploadURLHost=" + host);

    // Gives listeners a starting point, since an uploader may report nothing until the body has
    // been sent.
    call.emitLocal(MediaUploadState::uploading(0.0));
    // The callback refers to the call and does not copy it, so an uploader must not keep it beyond
    // the call's life.
    MediaPresignedUploading::Progress progress = [&call](double p) { call.emitLocal(MediaUploadState::uploading(p)); };
    co_await parts.uploader->upload(prepared.encryptedBodyURL, presign.uploadURL, call.contentType, progress);

    call.emitLocal(MediaUploadState::confirming());
    const MediaStatusResult confirmed = co_await parts.client->confirmMedia(presign.id, size, call.contentType, hash);
    if (confirmed.status == parts.readyStatus) {
        call.emitLocal(MediaUploadState::ready(confirmed.id));
        logLine(std::string(uploadTag) + "confirm ready mediaFileID=" + std::to_string(confirmed.id) +
                " objectID=" + std::to_string(confirmed.objectID));
        co_return resultOf(confirmed, MediaUploadState::ready(confirmed.id), prepared);
    }
    // Checked only after ready. An accepted processing answer ends the upload successfully without
    // a status request.
    if (call.acceptsProcessingResult(confirmed.status)) {
        call.emitLocal(MediaUploadState::processing());
        co_return resultOf(confirmed, MediaUploadState::processing(), prepared);
    }

    // Confirm gave neither ready nor an accepted processing answer. The status is read just once,
    // with no polling, so a file still unfinished then fails as retryable.
    call.emitLocal(MediaUploadState::processing());
    const MediaStatusResult status = co_await parts.client->mediaStatus(presign.id);
    if (status.status == parts.readyStatus) {
        call.emitLocal(MediaUploadState::ready(status.id));
        logLine(std::string(uploadTag) + "processing ready mediaFileID=" + std::to_string(status.id) +
                " objectID=" + std::to_string(status.objectID));
        co_return resultOf(status, MediaUploadState::ready(status.id), prepared);
    }
    if (call.acceptsProcessingResult(status.status)) {
        // Listeners hear processing twice in a row on this path and must tolerate the repeat.
        call.emitLocal(MediaUploadState::processing());
        logLine(std::string(uploadTag) + "accepted processing mediaFileID=" + std::to_string(status.id) +
                " objectID=" + std::to_string(status.objectID) + " status=" + std::to_string(status.status));
        co_return resultOf(status, MediaUploadState::processing(), prepared);
    }
    // The server's own reason wins; without one, a status of 5 gives "media status 5". The state
    // takes a copy of the text because the exception below consumes it.
    std::string reason = status.failedReason.empty() ? "media status " + std::to_string(status.status)
                                                     : status.failedReason;
    call.emitLocal(MediaUploadState::failedRetryable(reason));
    throw ZunoError::server(status.status, std::move(reason));
}

// Takes the call by value so that it is stored in this coroutine's frame and stays valid until the
// pipeline has finished.
Task<MediaUploadResult> runCall(UploadCall call) {
    logLine(std::string(uploadTag) + "enqueue start fileType=" + std::to_string(call.fileType) +
            " scope=" + std::to_string(call.scope) + " contentType=" + escapeForLog(call.contentType) +
            " fileExt=" + escapeForLog(call.fileExt) + " clientRequestID=" + escapeForLog(call.clientRequestID));
    call.emitLocal(MediaUploadState::picked());
    call.emitLocal(MediaUploadState::hashing());

    std::optional<MediaUploadResult> result;
    // C++ forbids co_await inside a catch handler, so the exception is kept here and handled after
    // the block. Past the try, either the result or the failure is set.
    std::exception_ptr failure;
    try {
        result = co_await runPipeline(call);
    } catch (...) {
        failure = std::current_exception();
    }
    // A finished result is returned even if cancellation was requested in the meantime.
    if (result) co_return std::move(*result);

    const auto cancellation = co_await asio::this_coro::cancellation_state;
    const std::string requestID = escapeForLog(call.clientRequestID);
    // Cancellation is tested before the error's type, because a cancelled step may surface as any
    // exception and would otherwise be reported as a retryable failure.
    if (cancellation.cancelled() != asio::cancellation_type::none) {
        call.emitLocal(MediaUploadState::cancelled());
        logLine(std::string(uploadTag) + "cancelled clientRequestID=" + requestID);
    } else if (isTerminalFailure(failure)) {
        const std::string description = describeError(failure);
        // A final failure must reach the listeners as final, not leave them at the last step.
        if (!call.reportedPermanent) call.emitLocal(MediaUploadState::failedPermanent(description));
        logLine(std::string(uploadTag) + "failed terminal clientRequestID=" + requestID + " error=" + escapeForLog(description));
    } else {
        const std::string description = describeError(failure);
        call.emitLocal(MediaUploadState::failedRetryable(description));
        logLine(std::string(uploadTag) + "failed retryable clientRequestID=" + requestID + " error=" + escapeForLog(description));
    }
    // The original exception goes on to the awaiting caller, after the listeners have heard the
    // closing state.
    std::rethrow_exception(failure);
}

} // namespace

MediaUploadQueue::MediaUploadQueue(std::shared_ptr<MediaUploadClient> client, std::shared_ptr<MediaCryptoServicing> crypto,
                                   std::shared_ptr<MediaPresignedUploading> uploader, std::int32_t readyStatus,
                                   std::int32_t processingStatus, MediaUploadStateListener onState) {
    // Only the uploader has a default, so a missing client or crypto service is refused here
    // rather than at the first upload.
    if (!client || !crypto) throw std::invalid_argument("MediaUploadQueue needs a client and a crypto service");
    if (!uploader) uploader = std::make_shared<URLSessionMediaPresignedUploader>();
    // The parts are constant from here on, which lets concurrent calls read them without locking.
    parts_ = std::make_shared<const MediaUploadQueueParts>(MediaUploadQueueParts{
        std::move(client), std::move(crypto), std::move(uploader), readyStatus, processingStatus, std::move(onState)});
}

// This is a plain function, not a coroutine: it fills the call at once and returns runCall's task.
// That task uses the shared parts and never the queue itself.
Task<MediaUploadResult> MediaUploadQueue::enqueue(std::filesystem::path url, std::int32_t fileType, std::int32_t scope,
                                                  std::string contentType, std::string fileExt,
                                                  std::string clientRequestID, MediaUploadStateListener onState) {
    UploadCall call;
    call.parts = parts_;
    call.url = std::move(url);
    call.fileType = fileType;
    call.scope = scope;
    call.contentType = std::move(contentType);
    call.fileExt = std::move(fileExt);
    call.clientRequestID = std::move(clientRequestID);
    call.onState = std::move(onState);
    return runCall(std::move(call));
}

} // namespace zuno
