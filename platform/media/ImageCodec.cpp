// JPEG through libjpeg-turbo, PNG through libpng. Both libraries report errors by longjmp, so the
// functions that call them create every C++ object before setjmp and none after it.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "platform/media/ExifOrientation.hpp"
#include "platform/media/Image.hpp"

namespace zuno::media {

namespace {

// The base has to stay the first member: libjpeg hands back a pointer to it, which jpegErrorExit
// casts to the whole struct.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so control jumps to the setjmp of the function
// that made the call.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void jpegSilence(j_common_ptr, int) {}
void jpegNoOutput(j_common_ptr) {}

// jpeg_std_error fills in the whole table, so the replacements must come after it.
void installErrors(JpegErrorManager& err) {
    jpeg_std_error(&err.base);
    err.base.error_exit = jpegErrorExit;
    err.base.emit_message = jpegSilence;
    err.base.output_message = jpegNoOutput;
}

bool isJpeg(ByteView d) { return d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }
bool isPng(ByteView d) { return d.size() >= 8 && png_sig_cmp(d.data(), 0, 8) == 0; }

// Reads RGBA rows into `out` (sized by the caller after the header) and the orientation tag.
bool decodeJpegInto(ByteView data, std::uint64_t maxPixels, Image& out, int& orientation) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    // Errors are hooked up before the decompressor is created, since creating it can already fail.
    installErrors(err);
    cinfo.err = &err.base;
    JSAMPROW row = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    // Markers are dropped unless asked for before the header is read. The length limit covers the
    // largest APP1 payload.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    // Only the first APP1 marker is looked at; if it is not Exif, the orientation becomes 1.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            orientation = exifOrientation(ByteView(m->data, m->data_length));
            break;
        }
    }
    // Has libjpeg-turbo write four bytes per pixel with an opaque alpha, matching the layout of
    // Image.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    // Multiplied in 64 bits, so large dimensions cannot wrap below the limit.
    const std::uint64_t pixels = std::uint64_t{cinfo.output_width} * cinfo.output_height;
    if (pixels == 0 || pixels > maxPixels || cinfo.output_components != 4) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    out.width = static_cast<std::int32_t>(cinfo.output_width);
    out.height = static_cast<std::int32_t>(cinfo.output_height);
    out.rgba.resize(static_cast<std::size_t>(pixels) * 4); // bounded by maxPixels, not by the file
    while (cinfo.output_scanline < cinfo.output_height) {
        // The row pointer follows output_scanline, which the library advances, so each row lands
        // directly in its place in the image.
        row = out.rgba.data() + std::size_t{cinfo.output_scanline} * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

struct PngReadState {
    ByteView data;
    std::size_t offset = 0;
};

// Supplies exactly the bytes libpng asks for. The offset never passes the size, so the subtraction
// cannot wrap; a request beyond the end goes to png_error, which does not return.
void pngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* s = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (length > s->data.size() - s->offset) png_error(png, "truncated");
    std::memcpy(out, s->data.data() + s->offset, length);
    s->offset += length;
}

void pngWarning(png_structp, png_const_charp) {}
// Jumps back to the setjmp in decodePngInto without printing the message.
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Decodes any PNG colour type to 8-bit RGBA. The row table belongs to the caller, so it is outside
// the frame that a longjmp comes back to and is destroyed normally after a failure.
bool decodePngInto(ByteView data, std::uint64_t maxPixels, Image& out, std::vector<png_bytep>& rows) {
    PngReadState state{data, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // One branch serves both a failed info allocation and later libpng errors, hence the test for
    // a null info when destroying.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &state, pngRead);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const std::uint64_t pixels = std::uint64_t{w} * h;
    if (pixels == 0 || pixels > maxPixels || w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // These steps bring every colour type to one layout: palettes, low-depth grey and transparency
    // keys are expanded, 16-bit samples cut to 8, grey spread to RGB, and opaque alpha added where
    // there is none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Recomputes the row size after the conversions, so it has to follow them and come before the
    // check below.
    png_read_update_info(png, info);
    // The buffer is laid out for four bytes per pixel; any other row size would make libpng write
    // outside its row.
    if (png_get_rowbytes(png, info) != std::size_t{w} * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    out.width = static_cast<std::int32_t>(w);
    out.height = static_cast<std::int32_t>(h);
    out.rgba.resize(static_cast<std::size_t>(pixels) * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = out.rgba.data() + std::size_t{y} * w * 4;
    // Reads all interlace passes, which is why it needs every row pointer at once.
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Applies an EXIF orientation (2..8) so the picture is upright.
Image orient(const Image& in, int orientation) {
    if (orientation <= 1 || orientation > 8) return in;
    // Orientations 5 to 8 exchange rows and columns, so width and height change places.
    const bool swap = orientation >= 5;
    Image out;
    out.width = swap ? in.height : in.width;
    out.height = swap ? in.width : in.height;
    out.rgba.resize(in.rgba.size());
    const std::int64_t W = in.width, H = in.height;
    for (std::int64_t y = 0; y < out.height; ++y) {
        for (std::int64_t x = 0; x < out.width; ++x) {
            // Works backwards from each output pixel to its source. With 6, a 3 by 2 picture
            // becomes 2 by 3: output (0, 0) comes from source (0, 1) and output (1, 0) from (0,
            // 0), a quarter turn clockwise.
            std::int64_t sx = 0, sy = 0;
            switch (orientation) {
            case 2: sx = W - 1 - x; sy = y; break;
            case 3: sx = W - 1 - x; sy = H - 1 - y; break;
            case 4: sx = x; sy = H - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = H - 1 - x; break;
            case 7: sx = W - 1 - y; sy = H - 1 - x; break;
            case 8: sx = W - 1 - y; sy = x; break;
            default: break;
            }
            std::memcpy(&out.rgba[static_cast<std::size_t>((y * out.width + x) * 4)],
                        &in.rgba[static_cast<std::size_t>((sy * W + sx) * 4)], 4);
        }
    }
    return out;
}

} // namespace

// Chooses the decoder by the leading bytes alone, without needing a file name or type. Data
// matching neither signature gives nothing.
std::optional<Image> decodeImage(ByteView data, std::uint64_t maxPixels) {
    Image image;
    if (isJpeg(data)) {
        int orientation = 1;
        if (!decodeJpegInto(data, maxPixels, image, orientation)) return std::nullopt;
        if (orientation > 1) return orient(image, orientation);
        return image;
    }
    if (isPng(data)) {
        std::vector<png_bytep> rows;
        if (!decodePngInto(data, maxPixels, image, rows)) return std::nullopt;
        return image;
    }
    return std::nullopt;
}

std::optional<Bytes> encodeJpeg(const Image& image, double quality) {
    // The size check matters because the loops below index by width and height; comparing quality
    // with itself rejects NaN.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != std::size_t(image.width) * std::size_t(image.height) * 4 || !(quality == quality))
        return std::nullopt;
    const double clamped = quality < 0 ? 0 : (quality > 1 ? 1 : quality);
    // Rounds to the nearest step: 0 gives 1, 0.5 gives 51 and 1 gives 100.
    const int q = 1 + static_cast<int>(clamped * 99.0 + 0.5);

    // Flatten alpha over black into RGB rows.
    Bytes rgb(std::size_t(image.width) * std::size_t(image.height) * 3);
    for (std::size_t i = 0, j = 0; i < image.rgba.size(); i += 4, j += 3) {
        const unsigned a = image.rgba[i + 3];
        // Adding 127 rounds the division to nearest: 200 at alpha 128 becomes 25727 / 255 = 100.
        for (int c = 0; c < 3; ++c) rgb[j + c] = static_cast<std::uint8_t>((image.rgba[i + c] * a + 127) / 255);
    }

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    installErrors(err);
    cinfo.err = &err.base;
    JSAMPROW row = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&cinfo);
    // Starting from a null buffer, the library allocates the output itself and stores the final
    // address and size on finishing, so both are read only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first, and quality afterwards
    // or it would be overwritten.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, q, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        row = rgb.data() + std::size_t{cinfo.next_scanline} * std::size_t(image.width) * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    // The library allocated this with malloc, so it is released with free once copied.
    std::free(buffer);
    return out;
}

} // namespace zuno::media
