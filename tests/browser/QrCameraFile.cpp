// Writes a one-frame YUV4MPEG2 video of a QR code, for Chromium's fake camera
// (--use-file-for-fake-video-capture), which plays it over and over: a code drawn for a payload,
// or a picture of one (PNG or JPEG) as a page showed it.
// Usage: zuno_qr_camera_file <payload> <out.y4m>
//        zuno_qr_camera_file --picture <in.png> <out.y4m>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/media/Image.hpp"
#include "platform/qr/QrCode.hpp"

namespace {

constexpr int width = 640;
constexpr int height = 480;

std::optional<zuno::media::Image> codeForPayload(const std::string& payload) {
    const auto unit = zuno::qr::renderQrImage(payload, 1);
    if (!unit) return std::nullopt;
    const int scale = std::max(1, std::min(8, (height - 80) / unit->height));
    return zuno::qr::renderQrImage(payload, scale);
}

// The picture at a whole multiple of its size (or shrunk) so that it fits with a margin.
std::optional<zuno::media::Image> codeInPicture(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const zuno::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto picture = zuno::media::decodeImage(bytes);
    if (!picture || picture->width <= 0 || picture->height <= 0) return std::nullopt;
    const int room = height - 80;
    const int side = std::max(picture->width, picture->height);
    const int scaled = side <= room ? side * (room / side) : room;
    return zuno::media::renderImage(*picture, picture->width * scaled / side, picture->height * scaled / side);
}

} // namespace

int main(int argc, char** argv) {
    const bool fromPicture = argc == 4 && std::string(argv[1]) == "--picture";
    if (argc != 3 && !fromPicture) {
        std::fprintf(stderr, "usage: zuno_qr_camera_file <payload> <out.y4m>\n       zuno_qr_camera_file --picture <in.png> <out.y4m>\n");
        return 2;
    }
    const auto code = fromPicture ? codeInPicture(argv[2]) : codeForPayload(argv[1]);
    if (!code) {
        std::fprintf(stderr, fromPicture ? "the picture cannot be read\n" : "the payload does not fit a QR code\n");
        return 1;
    }
    if (code->width > width || code->height > height) return 1;

    // Luma: the code in the middle of a white frame; chroma neutral.
    std::string frame(static_cast<std::size_t>(width * height), static_cast<char>(235));
    const int left = (width - code->width) / 2;
    const int top = (height - code->height) / 2;
    for (int y = 0; y < code->height; ++y)
        for (int x = 0; x < code->width; ++x) {
            const auto* px = &code->rgba[static_cast<std::size_t>((y * code->width + x) * 4)];
            const int luma = (px[0] * 3 + px[1] * 6 + px[2]) / 10;
            frame[static_cast<std::size_t>((top + y) * width + left + x)] = static_cast<char>(luma < 128 ? 16 : 235);
        }
    frame.append(static_cast<std::size_t>(width * height / 2), static_cast<char>(128));

    std::ofstream out(fromPicture ? argv[3] : argv[2], std::ios::binary | std::ios::trunc);
    out << "YUV4MPEG2 W" << width << " H" << height << " F30:1 Ip A1:1\nFRAME\n" << frame;
    return out ? 0 : 1;
}
