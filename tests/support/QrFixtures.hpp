#pragma once
// Pictures holding QR codes, made with the real renderer, for the reader and scanner tests.
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.hpp"
#include "platform/media/Image.hpp"

namespace zuno::test {

// The pictures next to each other, left to right, on a white canvas with a margin.
media::Image sideBySide(const std::vector<media::Image>& images, int margin = 40);
// A picture of the codes of `payloads`, left to right, encoded as PNG.
Bytes qrPicturePng(const std::vector<std::string>& payloads, int scale = 6);

} // namespace zuno::test
