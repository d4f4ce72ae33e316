// Binary netpbm images (P4 bitonal, P5 grey, P6 RGB, 8-bit samples) for the drawing files'
// "image" verb, and how the host hands such an image to a device's image actions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ht_renderer.h"

struct NetpbmImage {
  int kind = 0;  // 4, 5 or 6
  int32_t width = 0, height = 0;
  // Rows top first: P4 (width + 7) / 8 bytes of bits, 1 black, first pixel in the high bit;
  // P5 one byte per pixel; P6 three bytes R, G, B per pixel. Samples scaled to 0..255.
  std::vector<uint8_t> pixels;
  std::size_t row_bytes() const;
};

// The largest width or height taken: the host's renderer window.
inline constexpr int32_t kNetpbmMaxSide = 32767;

// Reads an image from `size` bytes. False with `error` set when the bytes are no image of these
// kinds or hold fewer samples than the header promises.
bool read_netpbm(const uint8_t* data, std::size_t size, NetpbmImage& image, std::string& error);
// Reads the file (at most 256 MiB) and then the image.
bool read_netpbm_file(const std::string& path, NetpbmImage& image, std::string& error);

// What an image file's header says, and where its pixels start.
struct NetpbmHeader {
  int kind = 0;
  int32_t width = 0, height = 0;
  int32_t maxval = 1;
  std::size_t offset = 0;  // of the first pixel byte
  std::size_t row_bytes() const;
};
// Reads and checks an image file's header and that the file holds every pixel it promises,
// without reading the pixels.
bool read_netpbm_header_file(const std::string& path, NetpbmHeader& header, std::string& error);
// Draws the image file as draw_netpbm_image does, reading it once, row by row, straight into
// the form the device's action takes: no second full-size copy is made.
bool draw_netpbm_file(HT_Renderer_Data& device, const HT_Rendition& rendition, int32_t x, int32_t y,
                      const std::string& path, std::string& error);

// Draws `image` with its lower left corner at (x, y) through the image action of the device's
// colour system, in the form the host's renderer gives that action: 32-bit pixels on direct
// colour, palette indexes on mapped colour, bits on bitonal; rows bottom first. Nothing is
// drawn when the device has not installed the action.
void draw_netpbm_image(HT_Renderer_Data& device, const HT_Rendition& rendition, int32_t x, int32_t y,
                       const NetpbmImage& image);
