// Stand-in for the images the host holds: pixels read row by row on demand, handed to a device
// either whole, converted by the host's standard image routine into the form of the device's
// plain image action, or as a shared image the device streams in bands through the record's
// fetch and release callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ht_image.h"
#include "ht_palette_match.h"

class HT_Image_Source {
 public:
  // Bits: one bit a pixel, 1 black, first pixel in the high bit; Grey: a byte a pixel; Rgb:
  // three bytes R, G, B a pixel.
  enum class Format { Bits, Grey, Rgb };
  // Copies row `row` (0 is the top row) into `out`, row_bytes() bytes; false when it cannot.
  using Row_Reader = std::function<bool(int32_t row, uint8_t* out)>;

  // `transparent`: the image's white pixels are see-through.
  HT_Image_Source(Format format, int32_t width, int32_t height, Row_Reader reader, bool transparent = false);
  HT_Image_Source(const HT_Image_Source&) = delete;
  HT_Image_Source& operator=(const HT_Image_Source&) = delete;

  Format format() const { return m_format; }
  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  bool transparent() const { return m_transparent; }
  std::size_t row_bytes() const;

  // The image body the image actions take: a shared image (kind 8) streamed through record(),
  // or a plain image whose pixels the host's standard routine converts.
  HT_Image body(bool shared);
  HT_Shared_Image& record() { return m_record; }

  // Row `row` (0 top) as R, G, B bytes, width() pixels; null once a row could not be read.
  const uint8_t* rgb_row(int32_t row);
  // A row could not be read: the image ended early.
  bool failed() const { return m_failed; }
  // Bands the device has fetched so far.
  int bands_fetched() const { return m_bands; }

 private:
  static const HT_Image_Band* fetch(HT_Image_Band_Request* request, void* user, void** context);
  static void release(const HT_Image_Band* band, void* user, void* context);
  const HT_Image_Band* fill_band(HT_Image_Band_Request& request);
  // The index of a colour in an indexed band: the image's own palette once the device asked
  // for it, else the nearest entry of the device's colour list.
  uint8_t index_of(const uint8_t* rgb, const HT_Image_Band_Request& request, bool see_through);
  void fill_own_palette(HT_RGB_Triple* list) const;

  Format m_format;
  int32_t m_width, m_height;
  Row_Reader m_reader;
  bool m_transparent;
  bool m_failed = false;
  int m_bands = 0;
  bool m_own_palette = false;  // the device asked the image for its palette
  HT_Shared_Image m_record;
  HT_Image_Band m_band;
  std::vector<uint8_t> m_raw, m_rgb, m_band_rows;
  std::optional<HT_Palette_Match> m_nearest;  // of the device's list, for the image's bands
};
