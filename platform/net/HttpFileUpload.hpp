#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/async/Asio.hpp"
#include "platform/net/HttpClient.hpp"

namespace zuno {

struct HttpFileUploadRequest {
    std::string method = "PUT";
    std::string url;
    HeaderList headers; // Content-Length comes from the file
    std::filesystem::path bodyFile;
};

// Sends the request with the file's bytes as its body, read in pieces while the connection
// writes them, so a large file is never held in memory. `options.timeout` bounds connecting
// and each later read or write, so a long body on a slow link is not cut off while it moves.
// Same connection rules as performHttp; a file that cannot be opened or read throws
// std::system_error, a file that changes size while sent throws NetError(connection).
Task<HttpResponse> performHttpFileUpload(HttpFileUploadRequest request, HttpOptions options = {});

} // namespace zuno
