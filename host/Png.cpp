/*
 * Writes RGB pictures through libpng's row interface and reads them through its simplified one.
 * Rows are packed without padding, three bytes a pixel, top row first, in both directions. Both
 * functions report failure only by returning false.
 */
#include "host/Png.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace host {

bool writePng(const std::string& path, int width, int height, const pc::u8* rgb) {
    if (width <= 0 || height <= 0 || !rgb) return false;
    // Written beside the target and renamed, so a failure leaves no half file.
    std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false; // survives the longjmp of a libpng error
    // A libpng error jumps back here with a nonzero value, which skips the body and leaves ok
    // false, so the cleanup below runs on every path.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png,
                          const_cast<png_bytep>(rgb + std::size_t(y) * std::size_t(width) * 3));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Buffered data may reach the disk only now, so a failed close also counts as a failed write.
    if (std::fclose(file) != 0) ok = false;
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

// On failure width and height keep their old values, but rgb may already have been resized and
// zeroed.
bool readPng(const std::string& path, int& width, int& height, std::vector<pc::u8>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    return true;
}

} // namespace host
