// Binary netpbm images (P4 bitonal, P5 grey, P6 RGB, 8-bit samples) for the drawing files'
// "image" verb, and how the host hands such an image to a device's image actions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file_identity.h"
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
// without reading the pixels. `identity`, when given, is set to what identifies the file the
// header was read from.
bool read_netpbm_header_file(const std::string& path, NetpbmHeader& header, std::string& error,
                             FileIdentity* identity = nullptr);
// How the host hands an image to the device.
struct NetpbmDrawing {
  // A shared image the device streams in bands (the host's usual way); else a plain image that
  // the host's standard routine converts into the form of the device's colour system.
  bool shared = true;
  // White pixels are see-through (shared images only: the plain actions know no transparency).
  bool transparent = false;
};

// Draws `image` with its lower left corner at (x, y) through the device's image action, as
// `how` says. False with `error` set when the image cannot be drawn at all (no image action,
// rows that cannot be read); `not_drawn` says what the device left undrawn, empty when nothing.
bool draw_netpbm_image(HT_Renderer_Data& device, const HT_Rendition& rendition, int32_t x, int32_t y,
                       const NetpbmImage& image, const NetpbmDrawing& how, std::string& error,
                       std::string& not_drawn);
// The same for an image file, read row by row as the device asks for the rows: no full-size
// copy of the image is made for a shared image. With `checked`, the file opened must be that
// file, unchanged, and still be so once its rows are read; else false with `error` naming it.
bool draw_netpbm_file(HT_Renderer_Data& device, const HT_Rendition& rendition, int32_t x, int32_t y,
                      const std::string& path, const NetpbmDrawing& how, std::string& error,
                      std::string& not_drawn, const FileIdentity* checked = nullptr);
