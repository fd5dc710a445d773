#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/DeviceChannel.hpp"

namespace zuno::ui {

// A picture from bytes or a file that the page loads by address over the device channel. Every
// node showing the same bytes (the same shared buffer) or the same file shares one address,
// which stops working once the last of them is gone.
class ServedImage {
public:
    ~ServedImage();
    ServedImage(const ServedImage&) = delete;
    ServedImage& operator=(const ServedImage&) = delete;

    // Empty when the bytes or the file are no picture the page shows.
    const std::string& url() const { return media_.url(); }
    // Whether it was served by this channel (a new web host serves anew).
    bool servedBy(const std::shared_ptr<DeviceChannel>& channel) const {
        return !channel_.expired() && !channel_.owner_before(channel) && !channel.owner_before(channel_);
    }

    // Null without a channel.
    static std::shared_ptr<const ServedImage> ofBytes(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes);
    static std::shared_ptr<const ServedImage> ofFile(const std::string& path);

private:
    struct Key {
        // Held, so their address cannot be taken by other bytes while the entry lives.
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        std::string path;
    };
    ServedImage(Key key, std::weak_ptr<DeviceChannel> channel, ServedMedia media)
        : key_(std::move(key)), channel_(std::move(channel)), media_(std::move(media)) {}
    static std::shared_ptr<const ServedImage> find(const Key& key, const std::shared_ptr<DeviceChannel>& channel);
    static std::shared_ptr<const ServedImage> keep(Key key, const std::shared_ptr<DeviceChannel>& channel, ServedMedia media);

    Key key_;
    std::weak_ptr<DeviceChannel> channel_;
    ServedMedia media_;
};

// The content type of a picture the page can show, from its first bytes: JPEG, PNG, GIF or
// WebP; empty for anything else.
std::string_view pictureContentType(std::span<const std::uint8_t> head);

} // namespace zuno::ui
