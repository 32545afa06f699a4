/*
 * Converts between RGBA pixels and PNG bytes in memory by giving libpng its own read, write and
 * error callbacks. Encode and Decode check their input first, then set a jump point; a libpng
 * error after that stores its message and jumps back there, where the structs are freed and
 * nullopt is returned.
 */
#include <corvane/platform/Gui/Png.h>

#include <csetjmp>
#include <cstring>

#include <png.h>

namespace Engine::Png {
namespace {

struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void ReadFromSpan(png_structp png, png_bytep data, png_size_t length) {
    auto* in = static_cast<Reader*>(png_get_io_ptr(png));
    // The offset never passes the size, so the subtraction cannot wrap. With 100 bytes and offset
    // 90, a request for 12 fails because only 10 remain.
    if (in->bytes.size() - in->offset < length) png_error(png, "truncated PNG data");
    std::memcpy(data, in->bytes.data() + in->offset, length);
    in->offset += length;
}

void OnError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error) *error = message;
    // libpng requires that an error handler does not return, so control leaves by the jump.
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

}  // namespace

std::optional<std::vector<std::uint8_t>> Encode(const Image& image, std::string* error) {
    std::string reason;
    // The signs are tested before the casts to an unsigned type. A 2 × 3 image needs exactly 24
    // bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        if (error) *error = "image size does not match its pixels";
        return std::nullopt;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // Also covers the half-built case, where png exists but info could not be created.
        png_destroy_write_struct(&png, &info);
        if (error) *error = "out of memory";
        return std::nullopt;
    }
    // Declared ahead of setjmp, so an error jump does not skip their destructors.
    std::vector<std::uint8_t> out;
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    // Row pointers into the caller's pixels, without a copy: at width 2, row 2 starts at byte 16.
    // libpng's type is not const, but writing only reads them.
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<std::size_t>(y)] =
            const_cast<png_bytep>(image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (error) *error = reason;
        return std::nullopt;
    }
    png_set_write_fn(png, &out, WriteToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::optional<Image> Decode(std::span<const std::uint8_t> bytes, std::string* error) {
    std::string reason;
    // The length test comes first because the signature check reads 8 bytes.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        if (error) *error = "not a PNG file";
        return std::nullopt;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reason, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error) *error = "out of memory";
        return std::nullopt;
    }
    // These outlive the jump point for the same reason as in Encode; reader must also last as long
    // as libpng reads through it.
    Reader reader{bytes};
    Image image;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error) *error = reason;
        return std::nullopt;
    }
    png_set_read_fn(png, &reader, ReadFromSpan);
    png_read_info(png, info);
    // Both come from the file's header and are checked before pixel memory is reserved. At width
    // 16384, height 2441 passes (39,993,344 pixels) and 2442 does not.
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Up to an 8K screen's worth of pixels: a hostile header cannot make us reserve gigabytes.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
        static_cast<std::uint64_t>(width) * height > MaxPixels)
        png_error(png, "image size out of range");
    // Everything to 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Adds opaque alpha only where the image has none; existing transparency is kept.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    // Rows are placed width × 4 bytes apart below, so a longer row would write past its slot.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "unsupported PNG layout");
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.rgba.data() + static_cast<std::size_t>(y) * width * 4;
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut off after its last pixel row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

}  // namespace Engine::Png
