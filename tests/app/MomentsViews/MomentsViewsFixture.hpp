/*
 * Gives the moments view tests a component that redraws from a closure, generated picture data,
 * and short readers for a mounted node's text and frame. A test wraps its view in the harness,
 * mounts it in a TestHost, changes what the closure captured and reads the outcome back.
 */
#pragma once
// Small pieces the moments view tests share: a host for a view value and test pictures.
#include <functional>
#include <memory>
#include <string>

#include "platform/media/Image.hpp"
#include "platform/media/PngEncoder.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/TestHost.hpp"

namespace zuno::momtest {

// Mounts whatever `make` builds; tests change the captured state and redraw.
struct ViewHarness : ui::Component {
    std::function<ui::View()> make;
    explicit ViewHarness(std::function<ui::View()> m) : make(std::move(m)) {}
    ui::View body() override { return make(); }
};

inline media::Image solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    media::Image img;
    img.width = width;
    img.height = height;
    // Four bytes per pixel; widening the width first keeps the product out of int arithmetic.
    img.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = r;
        img.rgba[i + 1] = g;
        img.rgba[i + 2] = b;
        img.rgba[i + 3] = a;
    }
    return img;
}

inline std::shared_ptr<const Bytes> png(int width, int height, std::uint8_t r = 200, std::uint8_t g = 80, std::uint8_t b = 40) {
    return std::make_shared<const Bytes>(*media::encodePng(solid(width, height, r, g, b)));
}

// Seven bytes are fewer than the eight of a PNG signature, so this cannot be a PNG.
inline std::shared_ptr<const Bytes> garbage() { return std::make_shared<const Bytes>(Bytes{1, 2, 3, 4, 5, 6, 7}); }

inline std::string textOf(ui::TestHost& host, const std::string& id) { return host.get(ui::Query::byId(id)).text.str(); }

// Gives -1 both when the node has no frame modifier and when the frame lacks this argument.
inline double frameArg(const ui::Node& n, const char* which) {
    const auto* f = n.mod("frame");
    if (!f) return -1;
    const auto v = f->arg(which);
    return v.empty() ? -1 : std::stod(std::string(v));
}

} // namespace zuno::momtest
