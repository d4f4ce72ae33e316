// The job's colour objects: the csc1 converter made from the unpacked "csc1.tbl" and the colour
// or monochrome preprocessing object of the print mode. Pen colours, palette entries and raster
// rows pass through them on their way to the printer.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hpgl2.h"
#include "hpgl2check.h"
#include "vcx2.h"
#include "win.h"
#include "ztx_build.h"

namespace {

// Brightness of the rows Dark, Slightly Dark, Standard, Slightly Bright, Light.
constexpr int32_t kBrightnessValues[5] = {-10, -5, 0, 5, 10};

// A brightness row outside the table falls back to the default row, Standard.
int8_t job_brightness() {
  const int32_t row = g_job_settings.brightness_index;
  return static_cast<int8_t>(kBrightnessValues[row >= 0 && row < 5 ? row : 2]);
}

void debug_box(const char16_t* text) { show_error_box(text, u"Debug"); }

using Block = std::unique_ptr<void, decltype(&std::free)>;

// Flags bits 0 and 1 ask for 16-bit input and output components. Every pen colour, palette entry
// and row buffer of the device holds one byte per component, so those bits are cleared and the
// objects convert in 8 bits whatever the print mode asks.
constexpr uint32_t kSixteenBitComponents = 0x01 | 0x02;

// Pixels converted per step of a row, so no row needs memory of its own.
constexpr uint32_t kChunkPixels = 512;

// The job's csc1 table is one of the one-channel kinds ("gray", "blck"): its converter writes
// one byte per pixel, not three.
bool g_csc1_one_channel = false;

bool one_channel_table(const std::string& table) {
  return table.size() >= 8 && (table.compare(4, 4, "gray") == 0 || table.compare(4, 4, "blck") == 0);
}

}  // namespace

int HPGL2_Driver::create_color_objects() {
  HPGL2_Job_Settings& job = g_job_settings;
  job.csc1_converter = nullptr;
  job.mono_preproc = nullptr;
  job.color_preproc = nullptr;
  g_csc1_one_channel = false;
  const std::u16string m2 = driver_error_text(job_model_name());
  const char16_t* warning = ztx::build().warning_caption;

  Block block(nullptr, &std::free);
  if (const uint32_t size = vorn3Load(job.media_file_path.c_str(), nullptr, 0)) {
    block.reset(std::calloc(size, 1));
    if (block && vorn3Load(job.media_file_path.c_str(), static_cast<Vorn_Image*>(block.get()), size) == 0)
      block.reset();
  }
  Vorn_Image* image = static_cast<Vorn_Image*>(block.get());
  if (!image) {
    show_error_box(m2, warning);
    return 0;
  }
  vorn3FilterByFlags(image, 0x10, 1);

  const uint16_t id = static_cast<uint16_t>(job.vorn_id);
  uint32_t priority_mask = 0;
  if (vorn3GetPriorityMask(image, id, 1, &priority_mask) == 0) {
    show_error_box(m2, warning);
    return 0;
  }
  job.print_mode = -1;
  bool selected = true;
  if (job.vorn_opt_mode & 2) {
    selected = vorn3SelectPriority(image, id, 2) != 0;
    if (selected) job.print_mode = 3;
  } else if (job.vorn_opt_mode & 4) {
    selected = vorn3SelectPriority(image, id, 4) != 0;
    if (selected) job.print_mode = 2;
  }
  uint16_t codes[2] = {};
  if (!selected || vorn3GetMediaCodes(image, id, codes) != 1) {
    show_error_box(m2, warning);
    return 0;
  }
  job.media_value_a = codes[0];
  job.media_value_b = codes[1];
  const uint16_t method = static_cast<uint16_t>(job.vorn_print_method);
  const uint16_t res = static_cast<uint16_t>(job.vorn_res);
  if (vorn3GetTableSetId(image, id, method, res) == 0) {
    show_error_box(m2, warning);
    return 0;
  }

  const Vorn_Mode_Key key{method, res, 0};
  uint32_t preproc_flags = 0;
  if (vorn3PreprocHint(image, id, &key, &preproc_flags) != 1) {
    debug_box(u"vorn3PreprocHint error");
    return 0;
  }
  preproc_flags &= ~kSixteenBitComponents;

  const int8_t brightness = job_brightness();
  const bool colour = color_output != 0;
  auto make_preproc = [&](void* out) -> uint32_t {
    if (colour)
      return vcx2_create_preproc(nullptr, nullptr, job.strong_active ? -15 : 0, 0, brightness, 0,
                                 preproc_flags, out);
    return vcx2_create_preproc_mono(0, 0, 0, 0, brightness, 0, 0, nullptr, preproc_flags, out);
  };
  const uint32_t preproc_size = make_preproc(nullptr);
  if (preproc_size == 0) {
    debug_box(u"vcx2_create_preproc error");
    return 0;
  }
  void* preproc = std::calloc(preproc_size, 1);
  if (!preproc) {
    show_error_box(m2, warning);
    return 0;
  }
  // Held by the job from here on, so the end of the picture frees it whatever happens next.
  if (colour)
    job.color_preproc = static_cast<vcx2_preproc*>(preproc);
  else
    job.mono_preproc = static_cast<vcx2_preproc_mono*>(preproc);
  if (make_preproc(preproc) == 0) {
    debug_box(u"vcx2_create_preproc error");
    return 0;
  }

  uint32_t csc1_flags = 0;
  vorn3Csc1Hint(image, id, &key, &csc1_flags);
  csc1_flags &= ~kSixteenBitComponents;
  if (!refresh_temp_dir()) {
    show_error_box(m2, warning);
    return 0;
  }
  const std::u16string csc1_path = job.temp_dir + u"csc1.tbl";
  if (file_exists(csc1_path.c_str())) {
    // A file that cannot be read counts as an empty table, which the library refuses.
    File_Bytes table = read_whole_file(win::utf16_to_utf8(csc1_path));
    if (!table.ok) table.bytes.clear();
    const uint32_t table_size = static_cast<uint32_t>(table.bytes.size());
    const uint8_t* bytes = table_size ? reinterpret_cast<const uint8_t*>(table.bytes.data()) : nullptr;
    const uint32_t csc1_size = vcx2_create_csc1(table_size, bytes, csc1_flags, nullptr);
    if (csc1_size == 0) {
      debug_box(u"vcx2_create_csc1 error");
      return 0;
    }
    void* csc1 = std::calloc(csc1_size, 1);
    if (!csc1) {
      show_error_box(m2, warning);
      return 0;
    }
    job.csc1_converter = static_cast<vcx2_csc1*>(csc1);
    g_csc1_one_channel = one_channel_table(table.bytes);
    if (vcx2_create_csc1(table_size, bytes, csc1_flags, csc1) == 0) {
      debug_box(u"vcx2_create_csc1 error");
      return 0;
    }
  }

  if (colour)
    vcx2_set_preproc_format(job.color_preproc, 0);
  else
    vcx2_set_preproc_mono_format(job.mono_preproc, 0);
  return 1;
}

void HPGL2_Driver::release_color_objects() {
  HPGL2_Job_Settings& job = g_job_settings;
  if (job.csc1_converter) vcx2_destroy_csc1(job.csc1_converter);
  if (job.mono_preproc) vcx2_destroy_preproc_mono(job.mono_preproc);
  if (job.color_preproc) vcx2_destroy_preproc(job.color_preproc);
  std::free(job.csc1_converter);
  std::free(job.mono_preproc);
  std::free(job.color_preproc);
  job.csc1_converter = nullptr;
  job.mono_preproc = nullptr;
  job.color_preproc = nullptr;
  g_csc1_one_channel = false;
}

// Runs `count` pixels of R, G, B from `in` through the csc1 converter into `out` (three bytes a
// pixel); without a converter they are copied. A one-channel result is spread over the three
// channels, so each pixel of a row ends as the same pixel converted alone would.
static void csc1_pixels(const uint8_t* in, uint32_t count, uint8_t* out) {
  vcx2_csc1* csc1 = g_job_settings.csc1_converter;
  if (!csc1) {
    std::memcpy(out, in, 3 * std::size_t{count});
    return;
  }
  if (vcx2_xform_csc1(csc1, in, nullptr, count, out) != 1) debug_box(u"vcx2_xform_csc1 error");
  if (g_csc1_one_channel)
    for (uint32_t i = count; i-- > 0;) {
      const uint8_t v = out[i];
      out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = v;
    }
}

// The preprocessing of the output's kind, from `in` (distinct from `out`). On monochrome output
// each pixel's first channel, repeated in all three, is what the object receives; `in` is
// changed to that.
static void preproc_pixels(bool colour, uint8_t* in, uint32_t count, uint8_t* out) {
  HPGL2_Job_Settings& job = g_job_settings;
  if (colour) {
    if (!job.color_preproc) return std::memcpy(out, in, 3 * std::size_t{count}), void();
    if (vcx_xform_preproc3(job.color_preproc, in, nullptr, count, out) != 1)
      debug_box(u"vcx_xform_preproc3 error");
    return;
  }
  for (uint32_t i = 0; i < count; ++i) in[3 * i + 1] = in[3 * i + 2] = in[3 * i];
  if (!job.mono_preproc) return std::memcpy(out, in, 3 * std::size_t{count}), void();
  if (vcx_xform_preproc3_mono(job.mono_preproc, in, count, out) != 1) debug_box(u"vcx_xform_preproc3 error");
}

void HPGL2_Driver::convert_pen_color(uint8_t& r, uint8_t& g, uint8_t& b) {
  const uint8_t in[3] = {r, g, b};
  uint8_t mid[3] = {r, g, b};
  uint8_t out[3] = {r, g, b};
  csc1_pixels(in, 1, mid);
  preproc_pixels(color_output != 0, mid, 1, out);
  r = out[0];
  g = out[1];
  b = out[2];
}

void HPGL2_Driver::convert_palette_entry(uint8_t& r, uint8_t& g, uint8_t& b) {
  convert_pen_color(r, g, b);
  if (color_output == 0) g = b = r;
}

void HPGL2_Driver::convert_raster_row(uint8_t* row, int32_t pixels) {
  if (!row || pixels <= 0) return;
  const bool colour = color_output != 0;
  uint8_t scratch[3 * kChunkPixels];
  for (uint32_t done = 0, total = static_cast<uint32_t>(pixels); done < total;) {
    const uint32_t count = std::min(kChunkPixels, total - done);
    uint8_t* part = row + 3 * std::size_t{done};
    csc1_pixels(part, count, scratch);
    preproc_pixels(colour, scratch, count, part);
    done += count;
  }
}
