/*
 * Encodes an image to PNG in memory through libpng, and separately writes a byte buffer to disk. A
 * write callback extends the encoder's output vector as libpng emits data.
 */
#include "png_writer.h"

#include <png.h>

#include <csetjmp>
#include <fstream>

namespace creature_art {
namespace {

void appendToBuffer(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A vector needs no flush, but passing null would select libpng's default, which treats the io
// pointer as a FILE.
void flushNothing(png_structp) {}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Image& image) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return {};
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return {};
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  // A libpng error during the calls below lands here; rows is built earlier so the jump cannot
  // skip its destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendToBuffer, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  // Row y starts at pixel y * width, so with width 128 row 2 starts at 256. libpng reads width * 4
  // bytes there, so pixels must be packed RGBA.
  for (int y = 0; y < image.height; ++y) {
    // libpng only reads the rows; the const_cast bridges its C interface.
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(reinterpret_cast<const png_byte*>(
        &image.pixels[static_cast<std::size_t>(y) * image.width]));
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace creature_art
