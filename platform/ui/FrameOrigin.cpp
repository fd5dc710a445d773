/*
 * Serves framed sites over HTTP on a loopback port of its own. A connection passes through the
 * accept loop, which lets it in once its first request line names a mounted site, and then through
 * a session that reads requests in turn and has each answered by the one function that checks
 * host, method and prefix. The sockets and the site table live in a shared state that the
 * coroutines hold, so they can outlast the FrameOrigin; stop() cuts their way back to it.
 * Everything runs on the main executor, so nothing is locked.
 */
#include "platform/ui/FrameOrigin.hpp"

#include <algorithm>
#include <map>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/async/MainExecutor.hpp"
#include "platform/crypto/SecureRandom.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/ui/AcceptLoop.hpp"

namespace zuno::ui {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::shared_ptr<FrameOrigin>& currentOrigin() {
    static std::shared_ptr<FrameOrigin> origin;
    return origin;
}

FrameAnswer refusal(int status, std::string text) {
    return FrameAnswer{status, {{"Content-Type", "text/plain; charset=utf-8"}, {"Content-Security-Policy", "default-src 'none'"}},
                       std::move(text)};
}

// Compares without regard to case, over the full length: "set-cookie" matches "Set-Cookie", but
// "Set-Cookie2" does not and needs its own test.
bool named(const std::pair<std::string, std::string>& header, std::string_view name) {
    return std::equal(header.first.begin(), header.first.end(), name.begin(), name.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

} // namespace

// Held by shared pointer from the accept loop and every session, so a suspended coroutine still
// finds its state after the FrameOrigin is gone.
struct FrameOrigin::Impl : std::enable_shared_from_this<Impl> {
    explicit Impl(Options o) : options(o) {}
    Options options;
    std::unique_ptr<tcp::acceptor> acceptor;
    // Keyed by the whole prefix with both slashes; std::less<> allows lookup by string_view
    // without building a string.
    std::map<std::string, FrameSite, std::less<>> sites;
    std::size_t openConnections = 0;
    bool stopped = false;
    // Weak, so a finished session frees its socket; stop() uses them to close the ones still open.
    std::vector<std::weak_ptr<beast::tcp_stream>> streams;
    // Calls back into the FrameOrigin until stop() puts a fixed 503 in its place.
    std::function<FrameAnswer(std::string_view, std::string_view, std::string_view)> answer;

    Task<void> acceptLoop() {
        auto self = shared_from_this();
        AcceptLimits limits{.maxConnections = options.maxConnections,
                            .maxWaiting = options.maxWaitingConnections,
                            .admissionTimeout = options.admissionTimeout,
                            .retryDelay = options.acceptRetryDelay,
                            .logName = "frame origin",
                            .refusal = "404 Not Found"};
        // The acceptor, the stop flag and the count go by reference into this state, so both
        // lambdas hold self.
        return acceptConnections(
            self, *acceptor, stopped, openConnections, std::move(limits),
            [self](std::string_view target) { return self->site(target) != self->sites.end(); },
            [self](tcp::socket sock, std::string head) { return self->session(std::move(sock), std::move(head)); });
    }

    // The site a target is under ("/<prefix>/..."), or the end.
    std::map<std::string, FrameSite, std::less<>>::const_iterator site(std::string_view target) const {
        // "/ab/x?q" gives the key "/ab/"; "/" and "/ab" have no second slash and match no site.
        const auto slash = target.size() > 1 ? target.find('/', 1) : std::string_view::npos;
        return slash == std::string_view::npos ? sites.end() : sites.find(target.substr(0, slash + 1));
    }

    Task<void> session(tcp::socket sock, std::string head) {
        auto self = shared_from_this();
        auto stream = std::make_shared<beast::tcp_stream>(std::move(sock));
        std::erase_if(streams, [](const auto& s) { return s.expired(); });
        streams.push_back(stream);
        beast::flat_buffer buffer;
        // The bytes read while the connection waited to be let in go first into the buffer;
        // without them the parser would miss the start of the first request.
        buffer.commit(asio::buffer_copy(buffer.prepare(head.size()), asio::buffer(head)));
        for (;;) {
            http::request_parser<http::empty_body> parser;
            parser.header_limit(16 * 1024);
            parser.body_limit(0);
            // Set anew for each request, so a kept-alive connection that stays silent for 60
            // seconds ends with a read error.
            stream->expires_after(std::chrono::seconds(60));
            auto [ec, n] = co_await http::async_read(*stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
            (void)n;
            // stop() may have run while the read was suspended.
            if (ec || stopped) co_return;
            const auto& req = parser.get();
            FrameAnswer a = answer(std::string_view(req.method_string()), std::string_view(req[http::field::host]),
                                   std::string_view(req.target()));
            http::response<http::string_body> res{static_cast<http::status>(a.status), req.version()};
            // insert keeps repeated names, so a header the site gives twice is sent twice.
            for (auto& [name, value] : a.headers) res.insert(name, value);
            if (req.method() != http::verb::head) res.body() = std::move(a.body);
            res.keep_alive(req.keep_alive());
            res.prepare_payload();
            auto [wec, wn] = co_await http::async_write(*stream, res, asio::as_tuple(asio::use_awaitable));
            (void)wn;
            if (wec || !req.keep_alive()) co_return;
        }
    }
};

FrameOrigin::Mount& FrameOrigin::Mount::operator=(Mount&& other) noexcept {
    if (this != &other) {
        reset();
        origin_ = std::move(other.origin_);
        // The exchange leaves the source's prefix empty, so its destructor does not unmount the
        // site just taken over.
        prefix_ = std::exchange(other.prefix_, {});
    }
    return *this;
}

// Can be called repeatedly, and after the origin is gone: the lock then fails and only the fields
// are cleared.
void FrameOrigin::Mount::reset() {
    if (auto o = origin_.lock(); o && !prefix_.empty()) o->unmount(prefix_);
    origin_.reset();
    prefix_.clear();
}

FrameOrigin::FrameOrigin(Options options) : impl_(std::make_shared<Impl>(options)) {
    // Captures a bare this, valid only because the destructor runs stop(), which replaces the
    // function.
    impl_->answer = [this](std::string_view method, std::string_view host, std::string_view target) {
        return answer(method, host, target);
    };
}

FrameOrigin::~FrameOrigin() { stop(); }

// Call it once: the accept loop keeps a reference to the acceptor made here, and a stop is final,
// as the flag is never set back.
unsigned short FrameOrigin::start() {
    auto& i = *impl_;
    raiseDescriptorLimit();
    i.acceptor = std::make_unique<tcp::acceptor>(mainExecutor());
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    i.acceptor->open(ep.protocol());
    i.acceptor->bind(ep);
    i.acceptor->listen();
    // Port 0 lets the system choose, so the real port is known only after the bind; answer()
    // compares the Host header with it.
    port_ = i.acceptor->local_endpoint().port();
    asio::co_spawn(mainExecutor(), impl_->acceptLoop(), asio::detached);
    return port_;
}

// Runs again from the destructor after an explicit call, which then finds nothing left to close.
void FrameOrigin::stop() {
    auto& i = *impl_;
    i.stopped = true;
    // The sessions may outlive this object; they must not call back into it.
    i.answer = [](std::string_view, std::string_view, std::string_view) { return refusal(503, "gone"); };
    if (i.acceptor) {
        boost::system::error_code ec;
        i.acceptor->close(ec);
    }
    for (auto& weak : i.streams)
        if (auto s = weak.lock()) {
            boost::system::error_code ec;
            // Closing the socket makes a pending read or write complete with an error, which ends
            // its session.
            s->socket().close(ec);
        }
    i.streams.clear();
    i.sites.clear();
}

std::string FrameOrigin::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

// The handle finds its way back through weak_from_this(), so the origin must be owned by a
// shared_ptr for the handle to remove its site.
FrameOrigin::Mount FrameOrigin::mount(FrameSite site) {
    std::string prefix = "/" + toHex(crypto::randomBytes(16)) + "/";
    impl_->sites.emplace(prefix, std::move(site));
    return Mount(weak_from_this(), std::move(prefix));
}

void FrameOrigin::unmount(const std::string& prefix) { impl_->sites.erase(prefix); }

const std::string& FrameOrigin::parentOrigins() const { return impl_->options.parentOrigins; }

std::size_t FrameOrigin::mountedSites() const { return impl_->sites.size(); }

// Checks host, then method, then site, so a wrong host gets 403 whatever it asks for. The site
// receives the full target, prefix and query included.
FrameAnswer FrameOrigin::answer(std::string_view method, std::string_view host, std::string_view target) const {
    FrameAnswer a;
    // Another host name would be a rebinding attack: the page must be asked for by its address.
    if (host != "127.0.0.1" && host != "127.0.0.1:" + std::to_string(port_)) {
        a = refusal(403, "forbidden");
    } else if (method != "GET" && method != "HEAD") {
        a = refusal(405, "method not allowed");
    } else {
        const auto it = impl_->site(target);
        if (it == impl_->sites.end()) {
            a = refusal(404, "not found");
        } else {
            a = it->second(target);
        }
    }
    // Browsers do not keep cookies apart by port, so one set here would also go to other servers
    // on 127.0.0.1.
    std::erase_if(a.headers, [](const auto& h) { return named(h, "Set-Cookie") || named(h, "Set-Cookie2"); });
    // Added only when absent: a site may choose its own value, and refusals get the defaults too.
    if (std::none_of(a.headers.begin(), a.headers.end(), [](const auto& h) { return named(h, "X-Content-Type-Options"); }))
        a.headers.emplace_back("X-Content-Type-Options", "nosniff");
    if (std::none_of(a.headers.begin(), a.headers.end(), [](const auto& h) { return named(h, "Cache-Control"); }))
        a.headers.emplace_back("Cache-Control", "no-store");
    return a;
}

std::shared_ptr<FrameOrigin> frameOrigin() { return currentOrigin(); }
void setFrameOrigin(std::shared_ptr<FrameOrigin> origin) { currentOrigin() = std::move(origin); }

} // namespace zuno::ui
