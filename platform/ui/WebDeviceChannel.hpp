#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/async/Promise.hpp"
#include "platform/ui/DeviceChannel.hpp"
#include "platform/ui/wire/DeviceAnswer.hpp"

namespace zuno::ui {

// The web host's side of the device channel, apart from its sockets: requests go to the page
// connected last, answers are taken only from the connection asked, uploads only for a request
// that allows them and within its size, and media are looked up by unguessable ids.
class WebDeviceChannel final : public DeviceChannel, public std::enable_shared_from_this<WebDeviceChannel> {
public:
    // Sends a message to a page connection; false when it is gone.
    using Sender = std::function<bool(std::uint64_t connection, std::string message)>;

    struct Media {
        std::variant<std::shared_ptr<const std::vector<std::uint8_t>>, std::filesystem::path> source;
        std::string contentType;
    };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // `mediaBase` is the host's address with its secret ("http://127.0.0.1:<port>/<secret>/");
    // `maxUploadBytes` caps what any one request may allow. A released address keeps answering
    // for `releaseGrace`: the page may still be loading it for an element its next patch drops.
    WebDeviceChannel(std::string mediaBase, Sender send, std::size_t maxUploadBytes,
                     std::chrono::milliseconds releaseGrace = std::chrono::milliseconds(0),
                     Clock now = std::chrono::steady_clock::now);

    Task<DeviceReply> request(DeviceRequest request) override;
    ServedMedia serveBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string contentType) override;
    ServedMedia serveFile(std::filesystem::path file, std::string contentType) override;

    // From the web host.
    void connected(std::uint64_t connection);
    void disconnected(std::uint64_t connection);
    void answer(std::uint64_t connection, const DeviceAnswer& answer);
    // How many bytes request `id` may still upload; none when it takes no upload (now).
    std::optional<std::size_t> uploadLimit(std::uint64_t id) const;
    // Keeps an upload for request `id`; false when it takes none or it is too big.
    bool upload(std::uint64_t id, std::vector<std::uint8_t> bytes);
    const Media* media(std::string_view id);
    std::size_t pendingRequests() const { return pending_.size(); }
    // Media still answering, released ones within their grace included.
    std::size_t servedMedia() const { return media_.size(); }
    // Ends every request waiting on the page.
    void close();

private:
    struct Pending {
        std::uint64_t connection = 0;
        std::size_t maxUploadBytes = 0;
        std::optional<std::vector<std::uint8_t>> bytes;
        Promise<DeviceReply> reply;
    };

    ServedMedia serve(Media media);
    void release(const std::string& id);
    void forgetReleased();  // those whose grace is over
    void fail(std::uint64_t id, const std::string& code, const std::string& message = {});

    std::string mediaBase_;
    Sender send_;
    std::size_t maxUploadBytes_;
    std::vector<std::uint64_t> connections_;  // newest last
    std::uint64_t nextId_ = 0;
    std::map<std::uint64_t, std::shared_ptr<Pending>> pending_;
    std::unordered_map<std::string, Media> media_;
    std::chrono::milliseconds releaseGrace_;
    Clock now_;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> released_;  // oldest first
};

} // namespace zuno::ui
