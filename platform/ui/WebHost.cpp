#include "platform/ui/WebHost.hpp"

#include <charconv>
#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/ui/AcceptLoop.hpp"
#include "platform/ui/FrameOrigin.hpp"
#include "platform/ui/HtmlEscape.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/PageInventory.hpp"
#include "platform/ui/WebDeviceChannel.hpp"
#include "platform/ui/WebAccess.hpp"
#include "platform/ui/WebAssets.hpp"
#include "platform/ui/WebAuthentication.hpp"
#include "platform/ui/wire/ByteRange.hpp"
#include "platform/ui/wire/DeviceAnswer.hpp"
#include "platform/ui/wire/PageMessage.hpp"

namespace zuno::ui {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Where the row comes to rest, as the page's scrollIntoView names it.
const char* scrollBlock(Alignment a) {
    switch (a) {
    case Alignment::top:
    case Alignment::topLeading:
    case Alignment::topTrailing: return "start";
    case Alignment::bottom:
    case Alignment::bottomLeading:
    case Alignment::bottomTrailing: return "end";
    default: return "center";
    }
}

std::string scrollMessage(const Host::ScrollShown& s) {
    nlohmann::json m{{"t", "scroll"}, {"k", s.scrollKey}, {"a", s.anchor}, {"r", s.rowKey}, {"p", scrollBlock(s.position)},
                     {"s", s.animated}};
    return m.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

struct WebHost::Impl : std::enable_shared_from_this<Impl> {
    struct Client {
        Client(beast::tcp_stream s, std::uint64_t n) : ws(std::move(s)), id(n) {}
        websocket::stream<beast::tcp_stream> ws;
        std::uint64_t id;
        std::deque<std::string> out;
        bool writing = false;
        bool closed = false;
        // Messages read from the page, and how many of them the page was last told were handled.
        std::uint64_t heard = 0, told = 0;
    };

    Impl(Host& h, Options o) : host(h), options(std::move(o)), access(accessFor(options.secret)) {}

    // A secret of the form this host makes, or a fresh one.
    static WebAccess accessFor(const std::string& secret) {
        const bool given = secret.size() == 64 && secret.find_first_not_of("0123456789abcdef") == std::string::npos;
        return given ? WebAccess(secret) : WebAccess();
    }

    Host& host;
    Options options;
    WebAccess access;
    // This run of the host: a page served by another run loads itself anew from this one.
    std::string instance = WebAccess::newSecret().substr(0, 16);
    HtmlRenderer renderer;
    std::unique_ptr<tcp::acceptor> acceptor;
    unsigned short boundPort = 0;
    std::vector<std::shared_ptr<Client>> clients;
    std::uint64_t patches = 0, fulls = 0, seq = 0, refused = 0, clientIds = 0;
    std::size_t openConnections = 0;
    bool stopped = false;
    // Sign-ins at outside providers, shown in the page's browser and sent back to this host.
    std::shared_ptr<LoopbackWebAuthentication> signIns;
    // Requests to the page's device handlers, its uploads, and the media it is served.
    std::shared_ptr<WebDeviceChannel> device;
    // The second origin of framed pages (mini programs): the only one the page may frame.
    std::shared_ptr<FrameOrigin> frames;

    std::string fullMessage() {
        std::string msg;
        renderer.writeFullMessage(host, ++seq, msg);
        // Which run of the host drew it: a page served by another run loads itself anew.
        if (msg.starts_with('{')) msg.insert(1, "\"i\":\"" + instance + "\",");
        return msg;
    }

    // Sends what the latest render changed, as patches of just those parts, then the scrolls it
    // carried out: the page scrolls its own rows, which measure otherwise than the host's.
    void onRendered() {
        // Kept also while no page is there: the page that connects next is shown them.
        std::vector<std::string> scrolls;
        for (auto& scroll : host.scrollsShown()) {
            scrolls.push_back(scrollMessage(scroll));
            lastScrolls[scroll.scrollKey] = scrolls.back();
        }
        if (clients.empty()) return;
        std::string msg;
        // The sequence number lets a page (and a browser test) tell redraws apart.
        if (renderer.writePatchMessage(host, seq + 1, msg)) {
            ++seq;
            for (auto& c : clients) {
                // What the page typed after the messages this redraw saw stays the page's.
                if (c->heard != c->told) {
                    c->told = c->heard;
                    send(c, "{\"t\":\"seen\",\"n\":" + std::to_string(c->heard) + "}");
                }
                send(c, msg);
            }
            ++patches;
        }
        for (auto& m : scrolls)
            for (auto& c : clients) send(c, m);
    }

    // A page that connects (a reload) is shown where the screens last scrolled their lists to.
    void sendLastScrolls(const std::shared_ptr<Client>& c) {
        std::erase_if(lastScrolls, [&](const auto& kept) { return !host.nodeByKey(kept.first); });
        for (auto& [key, m] : lastScrolls) send(c, m);
    }
    std::map<std::string, std::string> lastScrolls;

    void send(const std::shared_ptr<Client>& c, std::string msg) {
        if (c->closed) return;
        c->out.push_back(std::move(msg));
        if (c->writing) return;
        c->writing = true;
        auto self = shared_from_this();
        asio::co_spawn(
            mainExecutor(),
            [self, c]() -> Task<void> {
                while (!c->out.empty() && !c->closed) {
                    c->ws.text(true);
                    auto [ec, n] = co_await c->ws.async_write(asio::buffer(c->out.front()), asio::as_tuple(asio::use_awaitable));
                    (void)n;
                    if (ec) {
                        c->closed = true;
                        break;
                    }
                    c->out.pop_front();
                }
                c->writing = false;
            },
            asio::detached);
    }

    void broadcastOpen(const std::string& url, const char* type = "open") {
        auto msg = nlohmann::json{{"t", type}, {"url", url}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        for (auto& c : clients) send(c, msg);
    }

    // The icon font, read once; empty when it is not installed (the symbols then show no picture).
    const std::string& symbolFont() {
        if (!fontRead) {
            fontRead = true;
            std::ifstream in{std::string(symbolFontPath()), std::ios::binary};
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (in.bad() || bytes.empty()) logLine("[UI] the symbol font is missing: " + std::string(symbolFontPath()));
            else fontBytes = std::move(bytes);
        }
        return fontBytes;
    }
    std::string fontBytes;
    bool fontRead = false;

    std::string page() const {
        std::string html = "<!doctype html><html lang=\"zh-Hans\"><head><meta charset=\"utf-8\">";
        html += "<meta name=\"viewport\" content=\"width=" + std::to_string(options.viewportWidth) + ",initial-scale=1\">";
        html += "<meta name=\"referrer\" content=\"no-referrer\">";
        html += "<title>" + escapeHtml(options.title) + "</title><link rel=\"icon\" href=\"icon.svg\" type=\"image/svg+xml\">"
                "<link rel=\"stylesheet\" href=\"app.css\"></head>";
        // The form the page's password fields belong to; nothing is ever submitted.
        html += "<body data-instance=\"" + instance + "\"><form id=\"zf\" hidden></form><div class=\"phone\" style=\"--vw:" + std::to_string(options.viewportWidth) + "px;--vh:" +
                std::to_string(options.viewportHeight) + "px\">";
        renderer.writePage(host, html);
        html += "</div><script src=\"app.js\"></script></body></html>";
        return html;
    }

    Task<void> acceptLoop() {
        auto self = shared_from_this();
        AcceptLimits limits{.maxConnections = options.maxConnections,
                            .maxWaiting = options.maxWaitingConnections,
                            .admissionTimeout = options.admissionTimeout,
                            .retryDelay = options.acceptRetryDelay,
                            .logName = "web host",
                            .refusal = "403 Forbidden"};
        // In: whoever has the secret, and the provider of the sign-in under way sending the browser
        // back here with its state. Answered at once, without being let in: a page that was away
        // asking whether this server knows the secret, and a callback of no sign-in under way.
        return acceptConnections(
            self, *acceptor, stopped, openConnections, std::move(limits),
            [self](std::string_view target) {
                return self->access.route(target).has_value() || (self->signIns && self->signIns->awaits(target));
            },
            [self](tcp::socket sock, std::string head) { return self->session(std::move(sock), std::move(head)); },
            [self](std::string_view target) -> std::optional<QuickAnswer> {
                if (auto proof = self->access.proof(target)) return QuickAnswer{"200 OK", "text/plain", std::move(*proof)};
                if (LoopbackWebAuthentication::isCallback(target) && !(self->signIns && self->signIns->awaits(target)))
                    return QuickAnswer{"400 Bad Request", "text/html; charset=utf-8", LoopbackWebAuthentication::callbackPage(false)};
                return std::nullopt;
            });
    }

    template <class Body>
    Task<bool> reply(beast::tcp_stream& stream, const http::request<http::string_body>& req, http::status status,
                     std::string_view type, Body body) {
        http::response<http::string_body> res{status, req.version()};
        res.body() = std::string(body);
        co_return co_await respond(stream, req, std::move(res), type);
    }

    Task<bool> respond(beast::tcp_stream& stream, const http::request<http::string_body>& req,
                    http::response<http::string_body> res, std::string_view type) {
        res.set(http::field::content_type, type);
        res.set(http::field::cache_control, "no-store");
        res.set("X-Content-Type-Options", "nosniff");
        // The secret is in every address: no page the user follows a link to may see it.
        res.set("Referrer-Policy", "no-referrer");
        auto p = std::to_string(boundPort);
        // The page runs only its own script; screen data is markup, never code.
        res.set("Content-Security-Policy", "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                                           "img-src http: https:; media-src 'self'; font-src 'self'; connect-src 'self' ws://127.0.0.1:" + p + " ws://localhost:" + p +
                                               "; frame-src " + (frames ? frames->origin() : std::string("'none'")) +
                                               "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
        res.keep_alive(req.keep_alive());
        res.prepare_payload();
        auto [ec, n] = co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
        (void)n;
        co_return !ec && req.keep_alive();
    }

    Task<void> session(tcp::socket sock, std::string head) {
        auto self = shared_from_this();
        beast::tcp_stream stream(std::move(sock));
        beast::flat_buffer buffer;
        buffer.commit(asio::buffer_copy(buffer.prepare(head.size()), asio::buffer(head)));
        for (bool first = true;; first = false) {
            // Between two requests a kept connection may idle as long as a browser keeps it; the
            // next header's time starts with its first byte. (Closing an idle connection early
            // races the browser's next request on it, which then fails.)
            if (!first && buffer.size() == 0) {
                stream.expires_after(std::chrono::seconds(60));
                auto [iec, in] = co_await stream.async_read_some(buffer.prepare(4096), asio::as_tuple(asio::use_awaitable));
                if (iec) co_return;
                buffer.commit(in);
            }
            http::request_parser<http::string_body> parser;
            parser.header_limit(16 * 1024);
            // A declared length is checked when the header is parsed: the limit is set once the
            // header says what the request is.
            parser.body_limit(std::numeric_limits<std::uint64_t>::max());
            // A header that does not come whole in a few seconds is no browser's: its connection
            // must not hold a place among the few the page needs.
            stream.expires_after(options.headerTimeout);
            auto [hec, hn] = co_await http::async_read_header(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
            (void)hn;
            if (hec) co_return;
            stream.expires_after(std::chrono::seconds(60));
            // An upload answering a device request may be as big as that request allows.
            auto upload = uploadFor(parser.get());
            const std::uint64_t allowed = upload ? upload->second : 16 * 1024;
            if (auto declared = parser.content_length(); declared && *declared > allowed) {
                co_await reply(stream, parser.get(), http::status::payload_too_large, "text/plain", "too large");
                co_return;
            }
            parser.body_limit(allowed);
            auto [ec, n] = co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
            (void)n;
            if (ec == http::error::body_limit) {
                co_await reply(stream, parser.get(), http::status::payload_too_large, "text/plain", "too large");
                co_return;
            }
            if (ec) co_return;
            auto req = parser.release();
            // Only a page of ours, opened from the printed address on this machine, gets in.
            auto origin = req[http::field::origin];
            bool upgrade = websocket::is_upgrade(req);
            bool originOk = upgrade ? access.originAllowed(origin) : origin.empty() || access.originAllowed(origin);
            // A provider sends the browser back here without the secret, which it must never learn;
            // only the unguessable state of the sign-in under way completes anything.
            if (!upgrade && signIns && req.method() == http::verb::get &&
                LoopbackWebAuthentication::isCallback(req.target()) && access.hostAllowed(req[http::field::host])) {
                const bool completed = signIns->deliver(req.target());
                const bool declined = completed && LoopbackWebAuthentication::carriesError(req.target());
                co_await reply(stream, req, completed ? http::status::ok : http::status::bad_request,
                               "text/html; charset=utf-8", LoopbackWebAuthentication::callbackPage(completed, declined));
                co_return;
            }
            auto route = access.route(req.target());
            if (!access.hostAllowed(req[http::field::host]) || !originOk || !route) {
                co_await reply(stream, req, http::status::forbidden, "text/plain", "forbidden");
                co_return;
            }
            if (upgrade) {
                if (*route != "ws") {
                    co_await reply(stream, req, http::status::not_found, "text/plain", "not found");
                    co_return;
                }
                stream.expires_never();
                auto client = std::make_shared<Client>(std::move(stream), ++clientIds);
                client->ws.read_message_max(options.maxMessageBytes);
                client->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
                auto [aec] = co_await client->ws.async_accept(req, asio::as_tuple(asio::use_awaitable));
                if (aec) co_return;
                clients.push_back(client);
                ++fulls;
                send(client, fullMessage());
                sendLastScrolls(client);
                if (device) device->connected(client->id);
                co_await readLoop(client);
                client->closed = true;
                std::erase(clients, client);
                if (device) device->disconnected(client->id);
                co_return;
            }
            bool keep = false;
            if (route->starts_with("upload/")) {
                std::vector<std::uint8_t> bytes(req.body().begin(), req.body().end());
                const bool taken = upload && !origin.empty() && device->upload(upload->first, std::move(bytes));
                keep = co_await reply(stream, req, taken ? http::status::no_content : http::status::not_found, "text/plain", "");
            } else if (req.method() != http::verb::get) {
                keep = co_await reply(stream, req, http::status::method_not_allowed, "text/plain", "method not allowed");
            } else if (route->empty()) {
                keep = co_await reply(stream, req, http::status::ok, "text/html; charset=utf-8", page());
            } else if (route->starts_with("media/")) {
                keep = co_await serveMedia(stream, req, route->substr(6));
            } else if (*route == "app.js") {
                keep = co_await reply(stream, req, http::status::ok, "text/javascript; charset=utf-8",
                                      std::string(webPageScript()) + pageScripts());
            } else if (*route == "app.css") {
                keep = co_await reply(stream, req, http::status::ok, "text/css; charset=utf-8", webPageStyle());
#ifdef ZUNO_TEST_HOOKS
            } else if (*route == "inventory.json") {
                // What the page must show, for the browser tests' look at it; with the redraw it is
                // as of, so a look waits until the page has taken that one.
                // The window it was laid out for, so a look after a resize waits for the redraw of the new size.
                const auto& laid = host.config();
                keep = co_await reply(stream, req, http::status::ok, "application/json",
                                      "{\"seq\":" + std::to_string(seq) + ",\"window\":{\"w\":" +
                                          std::to_string(std::lround(laid.viewportWidth)) + ",\"h\":" +
                                          std::to_string(std::lround(laid.viewportHeight)) +
                                          "},\"nodes\":" + pageInventoryJson(host) + "}");
#endif
            } else if (*route == "icon.svg") {
                keep = co_await reply(stream, req, http::status::ok, "image/svg+xml", webPageIcon());
            } else if (*route == "symbols.woff2") {
                const std::string& font = symbolFont();
                keep = font.empty() ? co_await reply(stream, req, http::status::not_found, "text/plain", "not found")
                                    : co_await reply(stream, req, http::status::ok, "font/woff2", font);
            } else {
                keep = co_await reply(stream, req, http::status::not_found, "text/plain", "not found");
            }
            if (!keep) co_return;
        }
    }

    // The request id and size limit of an allowed upload: a POST from our page, under the secret,
    // for a request still waiting for its bytes.
    std::optional<std::pair<std::uint64_t, std::size_t>> uploadFor(const http::request<http::string_body>& req) const {
        if (!device || req.method() != http::verb::post || !access.hostAllowed(req[http::field::host]) ||
            !access.originAllowed(req[http::field::origin]))
            return std::nullopt;
        auto route = access.route(req.target());
        constexpr std::string_view prefix = "upload/";
        if (!route || !route->starts_with(prefix)) return std::nullopt;
        auto digits = route->substr(prefix.size());
        std::uint64_t id = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        auto limit = device->uploadLimit(id);
        if (!limit) return std::nullopt;
        return std::pair{id, *limit};
    }

    static constexpr std::uint64_t kMaxMediaPart = 4 * 1024 * 1024;

    // Serves registered media, in parts when the browser asks (players seek that way).
    Task<bool> serveMedia(beast::tcp_stream& stream, const http::request<http::string_body>& req, std::string_view id) {
        const auto* m = device ? device->media(id) : nullptr;
        std::uint64_t total = 0;
        const auto* bytes = m ? std::get_if<std::shared_ptr<const std::vector<std::uint8_t>>>(&m->source) : nullptr;
        const auto* file = m ? std::get_if<std::filesystem::path>(&m->source) : nullptr;
        std::error_code fec;
        if (bytes) total = (*bytes)->size();
        if (file) {
            total = std::filesystem::file_size(*file, fec);
            if (fec) file = nullptr;
        }
        if (!bytes && !file) co_return co_await reply(stream, req, http::status::not_found, "text/plain", "not found");

        auto range = parseByteRange(req[http::field::range], total, kMaxMediaPart);
        if (range.ask == RangeAsk::unsatisfiable) {
            http::response<http::string_body> res{http::status::range_not_satisfiable, req.version()};
            res.set(http::field::content_range, "bytes */" + std::to_string(total));
            co_return co_await respond(stream, req, std::move(res), "text/plain");
        }
        const bool part = range.ask == RangeAsk::part;
        const std::uint64_t first = part ? range.range.first : 0, count = part ? range.range.last - first + 1 : total;
        http::response<http::string_body> res{part ? http::status::partial_content : http::status::ok, req.version()};
        std::string& body = res.body();
        if (bytes) {
            body.assign(reinterpret_cast<const char*>((*bytes)->data()) + first, count);
        } else {
            std::ifstream in(*file, std::ios::binary);
            body.resize(count);
            if (!in.seekg(static_cast<std::streamoff>(first)) || !in.read(body.data(), static_cast<std::streamsize>(count)))
                co_return co_await reply(stream, req, http::status::not_found, "text/plain", "not found");
        }
        res.set(http::field::accept_ranges, "bytes");
        if (part)
            res.set(http::field::content_range, "bytes " + std::to_string(first) + "-" + std::to_string(first + count - 1) +
                                                     "/" + std::to_string(total));
        co_return co_await respond(stream, req, std::move(res), m->contentType);
    }

    Task<void> readLoop(std::shared_ptr<Client> client) {
        for (;;) {
            beast::flat_buffer buf;
            auto [ec, n] = co_await client->ws.async_read(buf, asio::as_tuple(asio::use_awaitable));
            (void)n;
            if (ec) co_return;
            ++client->heard;
            handleMessage(client->id, beast::buffers_to_string(buf.data()));
        }
    }

    void handleMessage(std::uint64_t connection, std::string_view text) {
        if (looksLikeDeviceAnswer(text)) {
            DeviceAnswerLimits limits;
            limits.maxBytes = options.maxMessageBytes;
            auto answer = decodeDeviceAnswer(text, limits);
            if (!answer) {
                ++refused;
                logLine("[UI] device answer refused (" + std::to_string(text.size()) + " bytes)");
            } else if (device) {
                device->answer(connection, *answer);
            }
            return;
        }
        handleEvent(text);
    }

    void handleEvent(std::string_view text) {
        PageMessageLimits limits;
        limits.maxBytes = options.maxMessageBytes;
        auto event = decodePageEvent(text, limits);
        if (!event) {
            // Refused whole; the page and the session go on.
            ++refused;
            logLine("[UI] page event refused (" + std::to_string(text.size()) + " bytes)");
            return;
        }
        try {
            dispatch(*event);
        } catch (const std::exception& e) {
            logLine("[UI] page event failed: " + escapeForLog(e.what()));
        }
    }

    void dispatch(const PageEvent& e) {
        using T = PageEvent::Type;
        if (e.type == T::back) {
            host.goBack();
            return;
        }
        if (e.type == T::viewport) {
            host.setViewport(e.width, e.height);
            return;
        }
        if (e.type == T::swipeBack) {
            host.swipeBack();
            return;
        }
        if (e.type == T::dismiss) {
            host.dismissTopLayer();
            return;
        }
        if (e.type == T::signInClosed) {
            // The window of the sign-in was closed before the provider sent it back.
            if (signIns) signIns->cancel();
            return;
        }
        if (e.type == T::tab) {
            // The tab bar's key is the tab view's key followed by "tabs".
            if (e.key.size() <= 4 || e.key.compare(e.key.size() - 4, 4, "tabs") != 0) return;
            Node* tabs = host.nodeByKey(e.key.substr(0, e.key.size() - 4));
            if (tabs && tabs->ext().tabs) tabs->ext().tabs->select(e.index);
            return;
        }
        Node* node = host.nodeByKey(e.key);
        if (!node) return;
        switch (e.type) {
        case T::tap: host.tap(node, e.count, e.located ? std::optional<TapLocation>(TapLocation{e.atX, e.atY}) : std::nullopt); break;
        case T::input: host.setText(node, e.value); break;
        case T::submit: host.submit(node); break;
        case T::toggle: host.setToggle(node, e.on); break;
        case T::choose: host.choose(node, e.value); break;
        case T::alert: host.alertButton(node->text); break;
        case T::longPress: host.longPress(node, e.seconds); break;
        case T::longPressEnd: host.longPressEnded(node); break;
        case T::drag: host.drag(node, DragValue{e.startX, e.startY, e.dx, e.dy}); break;
        case T::dragChange: host.dragChanged(node, DragValue{e.startX, e.startY, e.dx, e.dy}); break;
        case T::dragEnd: host.dragEnded(node, DragValue{e.startX, e.startY, e.dx, e.dy}); break;
        case T::magnify: host.magnifyChanged(node, e.scale); break;
        case T::magnifyEnd: host.magnifyEnded(node, e.scale); break;
        case T::dragStart: host.dragBegan(node); break;
        case T::dropEnter: host.dropEntered(node); break;
        // Only a payload this page offered can be dropped: the host took it when the drag began.
        case T::drop: host.dropDragged(node); break;
        case T::refresh: host.pullToRefresh(node); break;
        case T::scroll: host.scrollTo(node, e.y, e.row.empty() ? nullptr : host.nodeByKey(e.row), e.intoRow); break;
        default: break;
        }
    }
};

WebHost::WebHost(Host& host, Options options) : impl_(std::make_shared<Impl>(host, std::move(options))) {
    // The page's window may be taller than the model's and its rows measure otherwise: a
    // screen's worth more on either side keeps what the window shows drawn.
    host.setOverscan(host.config().viewportHeight);
    std::weak_ptr<Impl> weak = impl_;
    host.setRenderObserver([weak] {
        if (auto i = weak.lock()) i->onRendered();
    });
    setOpenURLHandler([weak](const std::string& url) {
        if (auto i = weak.lock()) i->broadcastOpen(url);
    });
}

WebHost::~WebHost() {
    stop();
    impl_->host.setRenderObserver(nullptr);
    setOpenURLHandler(nullptr);
}

unsigned short WebHost::start() {
    auto& i = *impl_;
    raiseDescriptorLimit();
    i.acceptor = std::make_unique<tcp::acceptor>(mainExecutor());
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), i.options.port);
    i.acceptor->open(ep.protocol());
    i.acceptor->set_option(asio::socket_base::reuse_address(true));
    boost::system::error_code taken;
    i.acceptor->bind(ep, taken);
    if (taken && i.options.anyPortWhenTaken && ep.port() != 0) {
        ep.port(0);
        i.acceptor->bind(ep);
        // The secret stays with the port it was given for.
        i.access = WebAccess();
    } else if (taken) {
        throw boost::system::system_error(taken, "bind");
    }
    i.acceptor->listen();
    i.boundPort = i.acceptor->local_endpoint().port();
    i.access.setPort(i.boundPort);
    std::weak_ptr<Impl> weak = impl_;
    i.signIns = std::make_shared<LoopbackWebAuthentication>(
        "http://127.0.0.1:" + std::to_string(i.boundPort), [weak](const std::string& url) {
            auto self = weak.lock();
            if (!self || self->clients.empty()) return false;
            self->broadcastOpen(url, "signin");
            return true;
        });
    setWebAuthenticationPresenter(i.signIns);
    i.device = std::make_shared<WebDeviceChannel>(
        i.access.baseURL(),
        [weak](std::uint64_t connection, std::string message) {
            auto self = weak.lock();
            if (!self) return false;
            for (auto& c : self->clients)
                if (c->id == connection && !c->closed) {
                    self->send(c, std::move(message));
                    return true;
                }
            return false;
        },
        i.options.maxUploadBytes, i.options.mediaReleaseGrace);
    setDeviceChannel(i.device);
    i.frames = std::make_shared<FrameOrigin>(FrameOrigin::Options{
        .parentOrigins = "http://127.0.0.1:" + std::to_string(i.boundPort) + " http://localhost:" + std::to_string(i.boundPort)});
    i.frames->start();
    setFrameOrigin(i.frames);
    asio::co_spawn(mainExecutor(), impl_->acceptLoop(), asio::detached);
    return i.boundPort;
}

void WebHost::stop() {
    auto& i = *impl_;
    i.stopped = true;
    if (i.signIns) {
        i.signIns->cancel();
        if (webAuthenticationPresenter() == i.signIns) setWebAuthenticationPresenter(nullptr);
    }
    if (i.device) {
        i.device->close();
        if (deviceChannel() == i.device) setDeviceChannel(nullptr);
    }
    if (i.frames) {
        i.frames->stop();
        if (frameOrigin() == i.frames) setFrameOrigin(nullptr);
    }
    if (i.acceptor) {
        boost::system::error_code ec;
        i.acceptor->close(ec);
    }
    for (auto& c : i.clients) {
        c->closed = true;
        boost::system::error_code ec;
        beast::get_lowest_layer(c->ws).socket().close(ec);
    }
    i.clients.clear();
}

unsigned short WebHost::port() const { return impl_->boundPort; }
std::string WebHost::url() const { return impl_->access.baseURL(); }
const std::string& WebHost::secret() const { return impl_->access.secret(); }
std::uint64_t WebHost::refusedMessages() const { return impl_->refused; }
std::size_t WebHost::connectedClients() const { return impl_->clients.size(); }
std::uint64_t WebHost::patchMessagesSent() const { return impl_->patches; }
std::uint64_t WebHost::fullPagesSent() const { return impl_->fulls; }
void WebHost::handleEvent(const std::string& json) { impl_->handleEvent(json); }
std::string WebHost::page() const { return impl_->page(); }

} // namespace zuno::ui
