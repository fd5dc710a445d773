/*
 * Sends one encoded envelope as an HTTP POST and decodes the body of the answer. Failures are
 * sorted by where they arise: the exchange itself gives a network error, an HTTP status of 400 or
 * more an auth or server error, and an undecodable body a payload error.
 */
#include "core/Network/URLSessionEnvelopeTransport.hpp"

#include "core/Messaging/ZunoError.hpp"
#include "platform/net/NetError.hpp"

namespace zuno {

URLSessionEnvelopeTransport::URLSessionEnvelopeTransport(std::string baseURL, HeaderList extraHeaders,
                                                         HttpOptions options)
    : baseURL_(std::move(baseURL)), extraHeaders_(std::move(extraHeaders)), options_(options) {}

void URLSessionEnvelopeTransport::setBearer(const std::string& accessToken) {
    // Removing the old header first keeps repeated refreshes from piling up several.
    std::erase_if(extraHeaders_, [](const auto& h) { return h.first == "Authorization"; });
    extraHeaders_.emplace_back("Authorization", "Bearer " + accessToken);
}

Task<ResponseEnvelope> URLSessionEnvelopeTransport::send(RequestEnvelope request) {
    HttpRequest http;
    http.method = "POST";
    http.url = baseURL_;
    http.headers.emplace_back("Content-Type", "application/octet-stream");
    // Copied before the request goes out, so a later setBearer() affects only later sends.
    for (const auto& h : extraHeaders_) http.headers.push_back(h);
    http.body = EnvelopeCodec::encode(request);

    HttpResponse response;
    try {
        response = co_await performHttp(std::move(http), options_);
    } catch (const std::exception& e) {
        throw ZunoError::network(e.what());
    }
    if (response.status == 401) throw ZunoError::auth(AuthError::tokenInvalid());
    // Lower statuses go on to decoding, where a body that is no envelope becomes a payload error.
    if (response.status >= 400) throw ZunoError::server(response.status, "http");
    try {
        co_return EnvelopeCodec::decodeResponse(response.body);
    } catch (const EnvelopeError& e) {
        throw ZunoError::payload(std::string("decode response: ") + e.what());
    }
}

} // namespace zuno
