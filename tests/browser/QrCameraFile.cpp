// Writes a one-frame YUV4MPEG2 video of a QR code, for Chromium's fake camera
// (--use-file-for-fake-video-capture), which plays it over and over.
// Usage: zuno_qr_camera_file <payload> <out.y4m>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/qr/QrCode.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zuno_qr_camera_file <payload> <out.y4m>\n");
        return 2;
    }
    constexpr int width = 640;
    constexpr int height = 480;
    const std::string payload = argv[1];
    const auto unit = zuno::qr::renderQrImage(payload, 1);
    if (!unit) {
        std::fprintf(stderr, "the payload does not fit a QR code\n");
        return 1;
    }
    const int scale = std::max(1, std::min(8, (height - 80) / unit->height));
    const auto code = zuno::qr::renderQrImage(payload, scale);
    if (!code || code->width > width || code->height > height) return 1;

    // Luma: the code in the middle of a white frame; chroma neutral.
    std::string frame(static_cast<std::size_t>(width * height), static_cast<char>(235));
    const int left = (width - code->width) / 2;
    const int top = (height - code->height) / 2;
    for (int y = 0; y < code->height; ++y)
        for (int x = 0; x < code->width; ++x) {
            const auto red = code->rgba[static_cast<std::size_t>((y * code->width + x) * 4)];
            frame[static_cast<std::size_t>((top + y) * width + left + x)] = static_cast<char>(red < 128 ? 16 : 235);
        }
    frame.append(static_cast<std::size_t>(width * height / 2), static_cast<char>(128));

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << "YUV4MPEG2 W" << width << " H" << height << " F30:1 Ip A1:1\nFRAME\n" << frame;
    return out ? 0 : 1;
}
