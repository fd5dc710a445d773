/*
 * Uploads a file as an HTTP request body, one piece at a time. performHttpFileUpload opens and
 * measures the file before connecting, so an unreadable file fails without network traffic.
 * sendFile then writes the header, feeds the pieces through one serializer, closes the body and
 * reads the response, renewing the deadline before each of these steps.
 */
#include "platform/net/HttpFileUpload.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include <boost/asio/as_tuple.hpp>

#include "platform/net/HttpConnection.hpp"

namespace zuno {

namespace {

using namespace httpdetail;

constexpr std::size_t pieceSize = 256 * 1024;

[[noreturn]] void throwFileError(const beast::error_code& ec) {
    throw std::system_error(std::error_code(ec.value(), std::system_category()), "upload body file");
}

template <class Stream>
Task<HttpResponse> sendFile(Stream& stream, const Endpoint& ep, const HttpFileUploadRequest& request,
                            beast::file& file, std::uint64_t size, const HttpOptions& options) {
    auto& lowest = beast::get_lowest_layer(stream);
    http::request<http::buffer_body> req;
    setRequestHead(req, ep, request);
    // Set after the caller's headers, so the measured size replaces a Content-Length given there.
    req.content_length(size);
    req.body().data = nullptr;
    req.body().more = true;

    http::request_serializer<http::buffer_body> serializer{req};
    lowest.expires_after(options.timeout);
    co_await http::async_write_header(stream, serializer, asio::use_awaitable);

    // At least one byte, so the buffer is not empty even for an empty file, which skips the loop
    // and goes straight to the final write.
    std::vector<char> piece(static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, size == 0 ? 1 : size)));
    std::uint64_t sent = 0;
    while (sent < size) {
        beast::error_code ec;
        // A 600 KiB file goes out as 256, 256 and 88 KiB; the cap keeps the body within the
        // announced length.
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - sent));
        const std::size_t got = file.read(piece.data(), want, ec);
        if (ec) throwFileError(ec);
        // The length is already announced, so a short body could not be completed; failing here
        // also avoids looping forever at the end of the file.
        if (got == 0) throw NetError(NetError::Kind::connection, "upload body file shrank while sent");
        sent += got;
        req.body().data = piece.data();
        req.body().size = got;
        req.body().more = true;
        lowest.expires_after(options.timeout);
        // The serializer reports need_buffer once it has written the piece it was given.
        auto [writeError, written] = co_await http::async_write(stream, serializer, asio::as_tuple(asio::use_awaitable));
        (void)written;
        if (writeError && writeError != http::error::need_buffer) throw boost::system::system_error(writeError);
    }
    // With no data and more set to false the serializer can finish the message instead of asking
    // for another buffer.
    req.body().data = nullptr;
    req.body().size = 0;
    req.body().more = false;
    lowest.expires_after(options.timeout);
    co_await http::async_write(stream, serializer, asio::use_awaitable);

    lowest.expires_after(options.timeout);
    co_return co_await readResponse(stream, options.bodyLimit);
}

} // namespace

Task<HttpResponse> performHttpFileUpload(HttpFileUploadRequest request, HttpOptions options) {
    auto ep = Endpoint::parse(request.url);
    checkCredentialsAllowed(ep, request.headers);

    beast::file file;
    beast::error_code ec;
    file.open(request.bodyFile.c_str(), beast::file_mode::scan, ec);
    if (ec) throwFileError(ec);
    const std::uint64_t size = file.size(ec);
    if (ec) throwFileError(ec);

    auto run = [&ep, &request, &file, size, &options](auto& stream) {
        return sendFile(stream, ep, request, file, size, options);
    };
    co_return co_await overConnection(ep, options.timeout, options.addresses, run);
}

} // namespace zuno
