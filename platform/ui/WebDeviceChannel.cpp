/*
 * Carries requests from the app to a connected page and keeps the media that page may load.
 * request() files a pending entry under a new id, sends it and waits; upload() may attach bytes to
 * that entry before answer() completes it, and a lost connection or close() fails it. Whoever ends
 * a request removes its entry first, so an entry still present after the wait means the page has
 * not answered. Media live in a separate map, and released ones leave it when a later call finds
 * their grace over.
 */
#include "platform/ui/WebDeviceChannel.hpp"

#include <stdexcept>

#include "platform/async/Timeout.hpp"
#include "platform/crypto/SecureRandom.hpp"

namespace zuno::ui {

namespace {

// Invalid UTF-8 in a name or argument is replaced instead of making the dump throw.
std::string dump(const nlohmann::json& m) { return m.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

std::string requestMessage(std::uint64_t id, const DeviceRequest& r) {
    nlohmann::json m;
    m["t"] = "req";
    m["id"] = id;
    m["name"] = r.name;
    m["args"] = r.args;
    m["up"] = r.maxUploadBytes;
    return dump(m);
}

std::string cancelMessage(std::uint64_t id) {
    nlohmann::json m;
    m["t"] = "cancel";
    m["id"] = id;
    return dump(m);
}

// A media type goes into a response header as it is: "type/subtype" with parameters at most.
bool validContentType(std::string_view t) {
    if (t.empty() || t.size() > 100 || t.find('/') == std::string_view::npos) return false;
    for (char c : t) {
        // Line breaks and quotes are outside this set, so a type cannot start another header line.
        // "audio/mp4; codecs=mp4a.40.2" passes, but the same with a quoted codecs value does not.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  std::string_view("!#$&^_.+-/;= ").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

std::string newMediaId() {
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (auto b : crypto::randomBytes(16)) {
        // Each byte gives two digits, high half first: 0xa7 becomes "a7", so 16 bytes make 32
        // characters.
        id += hex[b >> 4];
        id += hex[b & 0xf];
    }
    return id;
}

DeviceRequestFailed timedOut() { return DeviceRequestFailed("timeout", "the page did not answer in time"); }

} // namespace

WebDeviceChannel::WebDeviceChannel(std::string mediaBase, Sender send, std::size_t maxUploadBytes,
                                   std::chrono::milliseconds releaseGrace, Clock now)
    : mediaBase_(std::move(mediaBase)),
      send_(std::move(send)),
      maxUploadBytes_(maxUploadBytes),
      releaseGrace_(releaseGrace),
      now_(std::move(now)) {}

Task<DeviceReply> WebDeviceChannel::request(DeviceRequest r) {
    if (!isValidDeviceName(r.name)) throw std::invalid_argument("device request name");
    if (r.maxUploadBytes > maxUploadBytes_) throw std::invalid_argument("device upload above the host's limit");
    // Keeps the channel alive while this coroutine is suspended.
    auto self = shared_from_this();
    if (connections_.empty()) throw DeviceRequestFailed("unavailable", "no page is connected");
    const auto id = ++nextId_;
    auto p = std::make_shared<Pending>();
    p->connection = connections_.back();
    p->maxUploadBytes = r.maxUploadBytes;
    // Filed before sending, so the entry is in place for whatever the send sets off.
    pending_[id] = p;
    if (!send_(p->connection, requestMessage(id, r))) {
        pending_.erase(id);
        throw DeviceRequestFailed("unavailable", "the page went away");
    }

    std::optional<DeviceReply> reply;
    std::exception_ptr error;
    try {
        if (r.timeout)
            reply = co_await raceTimeout(p->reply.wait(), *r.timeout);
        else
            reply = co_await p->reply.wait();
    } catch (...) {
        // The error is held back so that the cleanup below runs for failures as well as for
        // replies.
        error = std::current_exception();
    }
    // Still waiting on the page (timed out or the caller gave up): tell it to stop.
    if (auto it = pending_.find(id); it != pending_.end() && it->second == p) {
        // Erased before the cancel goes out, so an answer that crosses it finds no entry and is
        // ignored.
        pending_.erase(it);
        send_(p->connection, cancelMessage(id));
    }
    if (error) std::rethrow_exception(error);
    // Only the timed wait can end with neither a reply nor an error.
    if (!reply) throw timedOut();
    co_return std::move(*reply);
}

void WebDeviceChannel::connected(std::uint64_t connection) { connections_.push_back(connection); }

void WebDeviceChannel::disconnected(std::uint64_t connection) {
    std::erase(connections_, connection);
    // Ids are collected first because fail() erases from pending_, which would break the loop over
    // it. These requests fail and are not sent to another page.
    std::vector<std::uint64_t> gone;
    for (auto& [id, p] : pending_)
        if (p->connection == connection) gone.push_back(id);
    for (auto id : gone) fail(id, "unavailable", "the page went away");
}

void WebDeviceChannel::close() {
    // Emptied first, so a request made while the waiters are being failed is turned away instead
    // of joining pending_.
    connections_.clear();
    while (!pending_.empty()) fail(pending_.begin()->first, "unavailable", "the page went away");
}

void WebDeviceChannel::fail(std::uint64_t id, const std::string& code, const std::string& message) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    auto p = it->second;
    pending_.erase(it);
    p->reply.fail(std::make_exception_ptr(DeviceRequestFailed(code, message)));
}

void WebDeviceChannel::answer(std::uint64_t connection, const DeviceAnswer& a) {
    auto it = pending_.find(a.id);
    // Only the page that was asked answers; late or foreign answers change nothing.
    if (it == pending_.end() || it->second->connection != connection) return;
    if (!a.ok) {
        fail(a.id, a.error, a.message);
        return;
    }
    auto p = it->second;
    pending_.erase(it);
    // Bytes uploaded earlier travel with the reply, so the page has to upload before it answers;
    // without an upload they stay empty.
    p->reply.fulfil(DeviceReply{a.value, std::move(p->bytes)});
}

std::optional<std::size_t> WebDeviceChannel::uploadLimit(std::uint64_t id) const {
    auto it = pending_.find(id);
    // One upload per request: once bytes are kept, the limit is gone.
    if (it == pending_.end() || it->second->maxUploadBytes == 0 || it->second->bytes) return std::nullopt;
    return it->second->maxUploadBytes;
}

bool WebDeviceChannel::upload(std::uint64_t id, std::vector<std::uint8_t> bytes) {
    // Checked again here because the request may have ended while the host was still reading the
    // body. A limit of 1000 takes 1000 bytes and refuses 1001.
    auto limit = uploadLimit(id);
    if (!limit || bytes.size() > *limit) return false;
    pending_[id]->bytes = std::move(bytes);
    return true;
}

ServedMedia WebDeviceChannel::serve(Media m) {
    if (!validContentType(m.contentType)) throw std::invalid_argument("media content type");
    forgetReleased();
    auto id = newMediaId();
    media_.emplace(id, std::move(m));
    // Held weakly, so a release that comes after the channel is gone does nothing.
    std::weak_ptr<WebDeviceChannel> weak = weak_from_this();
    return ServedMedia(mediaBase_ + "media/" + id, [weak, id] {
        if (auto self = weak.lock()) self->release(id);
    });
}

void WebDeviceChannel::release(const std::string& id) {
    forgetReleased();
    if (releaseGrace_.count() <= 0) media_.erase(id);
    else released_.emplace_back(now_() + releaseGrace_, id);
}

void WebDeviceChannel::forgetReleased() {
    // No timer runs: expired media go when serve(), release() or media() is next called. With one
    // fixed grace and a steady clock, due times are in order, so the loop stops at the first one
    // not yet due. Given a grace of 5 s, media released at 10 s go at the first call from 15 s on.
    if (released_.empty()) return;
    const auto now = now_();
    while (!released_.empty() && released_.front().first <= now) {
        media_.erase(released_.front().second);
        released_.pop_front();
    }
}

ServedMedia WebDeviceChannel::serveBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string contentType) {
    // The host dereferences these bytes unchecked when serving them, so null is refused here.
    if (!bytes) throw std::invalid_argument("no media bytes");
    return serve(Media{std::move(bytes), std::move(contentType)});
}

ServedMedia WebDeviceChannel::serveFile(std::filesystem::path file, std::string contentType) {
    std::error_code ec;
    // With an error code, a failed lookup also ends in this exception. Only the path is kept, so
    // the file must stay in place while its address is in use.
    if (!std::filesystem::is_regular_file(file, ec)) throw std::runtime_error("no file to serve");
    return serve(Media{std::move(file), std::move(contentType)});
}

// The pointer leads into media_ and holds until that entry is erased, which a later serve(),
// release() or media() may do.
const WebDeviceChannel::Media* WebDeviceChannel::media(std::string_view id) {
    forgetReleased();
    auto it = media_.find(std::string(id));
    return it == media_.end() ? nullptr : &it->second;
}

} // namespace zuno::ui
