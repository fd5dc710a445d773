/*
 * Forwards each call to the shared ZunoClient, moving the draft or request along and letting
 * results and errors pass through unchanged.
 */
#include "core/Runtime/RuntimeClient.hpp"

namespace zuno {

Task<SendResult> ZunoClientRuntimeClient::sendText(SendDraft draft) {
    co_return co_await client_->sendText(std::move(draft));
}

Task<PostMomentResult> ZunoClientRuntimeClient::postMoment(PostMomentRequest request) {
    co_return co_await client_->postMoment(std::move(request));
}

} // namespace zuno
