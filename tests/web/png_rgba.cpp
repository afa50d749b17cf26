// png_rgba FILE.png: the picture's pixels as RGBA bytes on standard output, row by row, decoded
// with libpng (the browser tests compare them with the page's canvas). Status 1 when FILE cannot
// be read as a PNG.
#include <png.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: png_rgba FILE.png\n");
    return 2;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    std::fprintf(stderr, "png_rgba: %s: %s\n", argv[1], image.message);
    return 1;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "png_rgba: %s: %s\n", argv[1], image.message);
    return 1;
  }
  std::printf("%u %u\n", image.width, image.height);
  std::fwrite(pixels.data(), 1, pixels.size(), stdout);
  return 0;
}
