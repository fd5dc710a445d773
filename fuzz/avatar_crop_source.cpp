// A picked picture is any file the person chose: decoding it (its orientation tag applied) and
// cropping it must give a picture of the canvas's size or nothing, never crash or read past it.
#include <cstddef>
#include <cstdint>

#include "app/Me/AvatarCropGeometry.hpp"
#include "app/Me/AvatarCropSource.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Kept small so each input decodes and crops quickly.
    const auto source = zuno::AvatarCropSource::make(zuno::ByteView(data, size), 4'000'000);
    if (!source) return 0;
    const auto& image = *source->image;
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != std::size_t(image.width) * std::size_t(image.height) * 4)
        __builtin_trap();
    const zuno::AvatarCropGeometry g{{static_cast<double>(image.width), static_cast<double>(image.height)}};
    // The crop at rest, and after a zoom and a drag past the bounds.
    zuno::AvatarCropState moved;
    moved.pinchChanged(g, 300, 3);
    moved.pinchEnded(g, 300);
    moved.dragChanged(g, 300, {1e6, -1e6});
    moved.dragEnded(g, 300);
    if (moved.scale != 3) __builtin_trap();
    for (const auto& state : {zuno::AvatarCropState{}, moved}) {
        const auto jpeg = zuno::croppedAvatarJPEG(image, 300, state, 0.25);
        if (!jpeg) __builtin_trap();
        const auto back = zuno::media::decodeImage(*jpeg);
        if (!back || back->width != 128 || back->height != 128) __builtin_trap();
    }
    return 0;
}
