/*
 * Turns RGBA pixels into PNG bytes in memory through libpng's simplified API, run twice over the
 * same pixels: first to learn the byte count, then to write into a buffer of that size. Bad
 * dimensions or a libpng failure give nullopt.
 */
#include "platform/media/PngEncoder.hpp"

#include <cstring>

#include <png.h>

namespace zuno::media {

std::optional<Bytes> encodePng(const Image& image) {
    // libpng reads the buffer by width and height alone, so the byte count must match exactly: 2
    // by 3 pixels need 24.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return std::nullopt;
    png_image info;
    std::memset(&info, 0, sizeof info);
    info.version = PNG_IMAGE_VERSION;
    info.width = static_cast<png_uint_32>(image.width);
    info.height = static_cast<png_uint_32>(image.height);
    info.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(info, size, 0, image.rgba.data(), 0, nullptr)) {
        png_image_free(&info);
        return std::nullopt;
    }
    Bytes out(size);
    if (!png_image_write_to_memory(&info, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
        png_image_free(&info);
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

} // namespace zuno::media
