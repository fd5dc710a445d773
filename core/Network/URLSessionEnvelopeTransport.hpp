#pragma once
#include <string>

#include "core/Network/EnvelopeTransport.hpp"
#include "platform/net/HttpClient.hpp"

namespace zuno {

// Posts one request envelope and reads one response envelope. It checks the HTTP exchange
// only; the envelope's own status is the caller's to check.
class URLSessionEnvelopeTransport final : public EnvelopeTransport {
public:
    explicit URLSessionEnvelopeTransport(std::string baseURL, HeaderList extraHeaders = {}, HttpOptions options = {});

    Task<ResponseEnvelope> send(RequestEnvelope request) override;

    // The session hands a refreshed access token to the account client's transport.
    void setBearer(const std::string& accessToken);

    const std::string& baseURL() const { return baseURL_; }

private:
    std::string baseURL_;
    HeaderList extraHeaders_;
    HttpOptions options_;
};

} // namespace zuno
