// The output device: the object the host renders a plot through. It is set up from the
// plotter definition and its custom items, writes the job into a spool file as the host draws,
// and at the end of each picture wraps the spool in job-attribute packets and sends it through
// the host's plotter output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ht_plotter.h"
#include "job_settings.h"
#include "pen_cache.h"
#include "ztx_build.h"
#include "ztx_generation.h"

class HT_Palette;
struct Vorn_Image;
class HT_HPGL2_Plotter_Definition;
struct HT_Shared_Image;
struct HT_Image_Band_Request;
struct HT_RGB_Triple;

// Owned holder of the pen palette of the direct colour system.
struct HPGL2_Pen_Palette_Holder {
  HT_Palette* palette = nullptr;
};

class HPGL2_Driver : public HT_Plotter_Device_Data {
 public:
  HPGL2_Driver();
  ~HPGL2_Driver() override;

  // ---- host interface ----
  void* null_query() override { return nullptr; }
  HT_Renderer_Options& renderer_options() override;
  const HT_Renderer_Options& renderer_options() const override;
  HT_Option_Table& device_option_table() override;
  int establish_renderer_options() override;
  void begin_picture(HT_Document_Info* info) override;
  void end_picture() override;
  void update(const HT_Int_Rectangle&) override {}
  HT_Color_System color_system() override;
  void attach_definition_copy(HT_Plotter_Definition& definition) override;
  void create_plotter_io(HT_Smart_Pointer<HT_Error_Handler> handler) override;
  HT_Plotter_Definition* create_empty_definition() override;
  bool start_banding(int, int, int, int, int, int) override;
  bool next_raster_band(HT_Int_Rectangle& band, HT_Int_Rectangle& next) override;

  // ---- the device's own operations ----
  virtual bool unused_query() { return false; }
  // 0 when the block was written or dropped after an earlier abort; 1 when the write fell short.
  virtual int send_to_plotter_io(const void* data, int length);
  // One coordinate in the polyline-encoded number form, least significant digit first, into
  // `buffer` (at least kPeNumberMax bytes) as a zero-terminated byte text.
  virtual void encode_pe_number_7bit(int32_t value, char* buffer);
  virtual void encode_pe_number_8bit(int32_t value, char* buffer);
  virtual void read_custom_settings();
  virtual void setup_color_system();
  virtual void download_pen_widths();
  virtual void download_pen_palette();
  virtual void write_default_line_attributes();
#if ZTX_DEVICE_HAS_MERGE_TRANSPARENCY
  virtual void write_merge_transparency();
#endif
  virtual bool abort_requested();
  virtual void abort_job();
  virtual void write_pjl_header();
  virtual void write_page_setup();
  // HP-GL/2 command writers: each writes only while output_enabled() answers non-zero.
  virtual void emit_RP(int32_t count);
  virtual void emit_PG();
  virtual void emit_PD();
  virtual void emit_PU();
  virtual void emit_SP(int32_t pen);
  virtual void emit_LT(int32_t type, float length);
  virtual void move_to(int32_t x, int32_t y, bool pen_up);
  virtual void emit_RR(int32_t dx, int32_t dy);
  virtual void emit_CI(int32_t x, int32_t y, int32_t radius);
  virtual void emit_EA(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  virtual void emit_AA(int32_t x, int32_t y, float sweep);
  virtual void emit_AC(int32_t x, int32_t y);
  virtual void emit_PM0();
  virtual void add_polygon_vertex(int32_t x, int32_t y, bool pen_up);
  virtual void emit_PM2FP();
  virtual void close_polyline_encoded();
  virtual void emit_LA(int32_t ends, int32_t joins);
  virtual void emit_UL(int32_t number);
  virtual void emit_NP(int32_t count);
  virtual void emit_PC(int32_t pen, int32_t r, int32_t g, int32_t b);
  virtual void emit_PW(int32_t pen, float width);
  virtual void emit_WU(int32_t mode);
  // One byte per row of `height` rows; bits width - 1 ... 0 of each byte are the pattern cells.
  virtual void emit_RF(int32_t index, int32_t width, int32_t height, const uint8_t rows[], int32_t pen_set,
                       int32_t pen_clear);
  virtual void emit_FT();
  virtual void emit_FT4();
  virtual void emit_FT3_0();
  virtual void emit_FT3_45();
  virtual void emit_FT3_135();
  virtual void emit_FT3_90();
  // Closes the raster block, leaves HP RTL and writes the vector state again; the pen is then
  // at 0, 0.
  virtual void end_raster_graphics();
  // Moves to the image corner and sets merge control off and transparency as asked.
  virtual void position_image(int32_t x, int32_t y, bool transparent);
  // Halftoning helpers nothing in the driver calls. The threshold table holds, per dither row
  // and level, the 16-bit mask of the cells of that row printed at that level.
  virtual void build_threshold_table(uint16_t table[16][256]);
  // Each of the n pixels of the three planes becomes its grey in all three.
  virtual void rgb_row_to_gray(uint8_t* r, uint8_t* g, uint8_t* b, int32_t n);
  // Length of the run of bytes equal to data[start] from start on, at most `limit`.
  virtual int32_t find_run(const uint8_t* data, int32_t n, int32_t start, int32_t limit);
  // One row of three planes into 16 pixels per word per plane (planes[k] bits: (n + 15) / 16
  // words each), the planes greyed first unless `already_gray`.
  virtual void halftone_row(const uint16_t table[16][256], uint8_t* planes[3], uint16_t* bits[3], int32_t row,
                            int32_t n, bool already_gray);
  // Packs a row into literal and repeat groups of at most 124 bytes; `out` holds at least
  // n + (n + 123) / 124 bytes. Answers the packed length.
  virtual int32_t pack_row_runs(const uint8_t* row, int32_t n, uint8_t* out);
  virtual void set_raster_palette_entry(int32_t r, int32_t g, int32_t b, int32_t index);
  virtual int output_enabled() { return emulation; }
  virtual void read_color_mode();
  virtual void read_media_source();
  virtual void read_media_flag();
  virtual void read_media_type();
  // Appends to the spool unless output is suppressed; always 0.
  virtual int write_job_bytes(const void* data, int length);
  virtual void read_media_size();
  // Rendition state: each writes only what differs from the pen cache.
  virtual void apply_line_weight(const HT_Rendition& rendition);
  // False when the pattern cannot be written: the caller hands the primitive to the host.
  virtual bool apply_line_pattern(const HT_Rendition& rendition);
  // Writes the fill anchor (x, y) and the fill type; false when the fill cannot be written.
  virtual bool apply_fill_pattern(const HT_Rendition& rendition, int32_t x, int32_t y, int32_t z);
  virtual bool apply_user_fill_pattern(const HT_Rendition& rendition);
  virtual void select_rendition_pen(const HT_Rendition& rendition);
#if ZTX_DEVICE_HAS_CLEAR_PEN_CACHE
  virtual void clear_pen_cache();
#endif
  // The pen for the foreground (second) colour; may re-colour a pen of the pool with "PC".
  virtual int32_t pen_for_color(const HT_Rendition& rendition);
  virtual int32_t pen_for_second_color(const HT_Rendition& rendition);
  // Raster rows. Each row carries its own compression method; the seed row follows the
  // printer's. Rows longer than the buffers alloc_raster_rows made are cut to them.
  virtual void send_raster_row(const uint8_t* data, int32_t length, int32_t method);
  virtual void compress_and_send_row(const uint8_t* row, int32_t length);
  // Pixels of four bytes B, G, R, unused.
  virtual void send_rgb32_row(const uint32_t* pixels, int32_t count);
  // Pixels of three bytes R, G, B, converted in place.
  virtual void send_rgb24_row(uint8_t* row, int32_t length);
  virtual void send_index8_row(const uint8_t* row, int32_t length);
  virtual void send_bitonal_row(const uint8_t* row, int32_t length);
  // Encoders into compressed_row; a result of at least `length` means "not shorter".
  virtual int32_t encode_rle_row(const uint8_t* row, int32_t length);
  virtual int32_t encode_delta_row(const uint8_t* row, int32_t length);
  // Raster set-up of one image.
  virtual void alloc_raster_rows(int32_t n);
  virtual void free_raster_rows();
  virtual void choose_raster_mode(int32_t kind, const HT_Shared_Image& image);
  // Opens the raster block; the destination size is in decipoints.
  virtual void begin_raster_graphics(int32_t source_width, int32_t source_height, int32_t dest_width_dp,
                                     int32_t dest_height_dp, int32_t mode, const int32_t colour[3],
                                     bool transparent, bool negative_motion_allowed, const HT_Palette* palette,
                                     bool scaling);
  virtual void emit_raster_palette(const HT_Palette* palette);
  // Fills the band request of a shared image. `contour_points` receives the rounded cut-off
  // contour (free with std::free) or null.
  virtual void fill_image_band_request(const HT_Shared_Image& image, const HT_RGB32* colour, int32_t width,
                                       int32_t height, HT_RGB_Triple* colour_list, const HT_Palette* palette,
                                       const HT_Rendition& rendition, HT_Image_Band_Request* request, int32_t* rows,
                                       int32_t* row_bytes, int32_t** contour_points);
  virtual int32_t count_used_palette_entries(const HT_Palette* palette);
  virtual int32_t reserved_index() { return -1; }
  virtual bool raster_supported() { return true; }
  virtual void leave_raster_mode();
  virtual void restore_vector_state();
  // The merge and transparency half of restore_vector_state: what an image's placement changed
  // when no raster block followed it.
  void restore_merge_transparency();
  virtual void emit_render_algorithm();
  virtual void build_gamma_table();

  int write_job_text(const std::string& text) { return write_job_bytes(text.data(), static_cast<int>(text.size())); }
  // Forms printer text with a printf format in the "C" locale (at most kCommandMax - 1 bytes)
  // and writes it through write_job_bytes, whatever output_enabled() says.
  int write_command(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Steps of the job the settings check, the colour tables and colour objects and the
  // job-attribute wrapping supply.
  int prepare_color_tables();
  // Downloads the printer's colour tables into the job; 1 when every table was sent.
  int download_color_tables(std::FILE* spool);
  int create_color_objects();
  void release_color_objects();
  // Runs one pen colour through the job's colour objects, in place.
  void convert_pen_color(uint8_t& r, uint8_t& g, uint8_t& b);
  // Runs `pixels` pixels of R, G, B through the job's colour objects of the output's kind, in
  // place.
  void convert_raster_row(uint8_t* row, int32_t pixels);
  // The gamma table, the grey of monochrome output and the colour objects, as a 24-bit row
  // takes them, on `length` bytes of R, G, B pixels in place.
  void prepare_rgb_pixels(uint8_t* row, int32_t length);
  // A palette entry of a palette image on monochrome output, converted like a pen colour; the
  // first channel of the result becomes all three.
  void convert_palette_entry(uint8_t& r, uint8_t& g, uint8_t& b);
  // The print modes of the job's medium that fit the device's resolution, into the print-quality
  // sets; 0 when a listed print mode cannot be read.
  int build_print_mode_table(Vorn_Image* image);
  // 1 when a file search finds anything at `path` (a folder too), else 0.
  static int file_exists(const char16_t* path);
  // Sends one colour-table file as a data escape; 0 when done (nothing sent for a file that
  // cannot be read whole), -1 when it cannot be opened or buffered.
  int send_table_file(std::FILE* spool, const char* path);
  // Fills the job-attribute record and wraps the spool into `job_path`; true when the job file
  // is complete and may be sent.
  bool fill_record_and_wrap(const std::string& job_path);
  // Streams the job file to the plotter output: 4096-byte blocks when it holds at most 65536
  // bytes, else 65536-byte blocks, the rest last. A file that cannot be read is not sent.
  void send_job_file(const std::string& job_path);

  // ---- members, in the order of the device ----
  HT_Smart_Pointer<HT_Plotter_IO> m_plotter_io;
  uint32_t optional_hpgl2_cmds = 0;
  uint32_t optional_rtl_cmds = 0;
  bool pen_is_up = true;
  int32_t current_x = 0, current_y = 0;
  bool pe_open = false;
  bool pe_7bit = false;
  bool old_hpgl2_printer = false;
  float gamma = 1.0f;
  uint8_t gamma_table[256] = {};
  int32_t resolution_x = 1016, resolution_y = 1016;
  HPGL2_Pen_Palette_Holder* pen_palette = nullptr;
  bool no_physical_pens = false;
  bool banding_active = false;
  int32_t image_kind = 0, image_kind_alt = 0;
  int32_t raster_level = 50;
  bool virtual_pens = false;
  HT_Progress* abort_notify = nullptr;  // not owned
  bool aborted = false;
  bool dynamic_pens = false;
  SimpleList<short> pen_pool;
  int32_t current_pen = -1;
  int32_t polygon_mode = 0;
  // Starts at 1 so a configuration without the Emulation item still prints its vectors.
  int32_t emulation = 1;
  int32_t rotated = 0;
  bool output_suppressed = false;
  int32_t fill_mode = 0, line_mode = 0;
  int32_t roll_media = 0;
  float media_width_mm = 0, media_height_mm = 0;
  int32_t previous_pen = 0;
  int32_t black_pen = 0;
  int32_t color_output = 0;
  int32_t raster_bit_a = 0, raster_bit_b = 0;
  int32_t image_corner_x = 0, image_corner_y = 0;
  int32_t raster_palette[256][3] = {};
  uint8_t* work_row = nullptr;
  uint8_t* compressed_row = nullptr;
  uint8_t* seed_row = nullptr;
  int32_t raster_row_bytes = 0;  // n of the three rows above
  bool raster_scaling = false;
  double raster_step = 1.0;
  bool raster_rgb_rows = false, raster_late_palette = false;
  // The open raster block is source-transparent: the printer sees through its exact white.
  bool raster_see_through = false;
  bool render_algorithm_sent = false;
  int32_t raster_mode = 3;
  HT_Option* draw_rect_option = nullptr;
  HT_Option* freeze_anchor_option = nullptr;
  HT_Option* draw_rect_option_2 = nullptr;
  HT_Option* freeze_anchor_option_2 = nullptr;
  HPGL2_Pen_Cache pen_cache;
  // The plotter output has been opened for the current picture and not closed yet, so the
  // abort path (abort_job, then the host's own end_picture) closes it once.
  bool plotter_io_open = false;

 private:
  void register_driver_options(HT_Option_Table& table, HT_Option*& draw_rect, HT_Option*& freeze_anchor);
  void close_plotter_io();
};

// Room for the text of one command.
inline constexpr int kCommandMax = 300;
#if !ZTX_DEVICE_HAS_MERGE_TRANSPARENCY
// Merge control and transparency off: host 6.0 builds write it in the page set-up, and again
// after an image, instead of a merge and transparency step of their own.
inline constexpr const char* kMergeTransparencyOff = "TR0MC0;";
#endif
// Room encode_pe_number_7bit and encode_pe_number_8bit need for one coordinate.
inline constexpr int kPeNumberMax = 16;

// Lengths of zero-terminated host wide text and 8-bit text, without the terminator.
int32_t count_wide_chars(const char16_t* text);
int32_t count_narrow_chars(const char* text);

// A host float as an integer: truncated toward zero, a value beyond the 32-bit range held at its
// nearer end, a NaN 0.
int32_t saturate_to_int32(double value);

// A printable size of `mm` millimetres (the area's maximum minus its minimum plus 1) in plotter
// units, 1016 per inch, halves upward. Host 10 divides by 25.4 held in single precision, host
// 6.0 multiplies by 1 / 25.4 in double precision: the two can differ in the last unit.
int32_t plotter_units_host10(double mm);
int32_t plotter_units_host60(double mm);

// The revision text every error of the device carries.
inline constexpr const char* kHpgl2Revision = "$Workfile: hpgl2 $ $Revision: 90 $";

extern "C" HPGL2_Driver* HD_Create_Plotter_Device();

// The job name of a document: its name without folder and extension, as printer text (the
// build's printer-text code page on wide hosts; older hosts' 8-bit names byte for byte), at
// most 255 bytes and never ending in half a character.
std::string job_name_from_document(const HT_String& document, const ztx::BuildInfo& build);
// How many bytes of `text`, at most `max`, hold whole characters of `code_page`: a double-byte
// character is never split (a lead byte that ends the text counts as one character).
std::size_t whole_characters(std::string_view text, std::size_t max, unsigned code_page);
// The base name (no folder, no extension) of an 8-bit document name in the given code page.
std::string base_name_8bit(std::string_view name, unsigned code_page);

// Frees the pen palette holder and the palette it holds.
void release_pen_palette(HPGL2_Pen_Palette_Holder* holder);

// The start cap when the start and end caps agree, else -1.
int32_t uniform_line_cap(const HT_Rendition& rendition);
// Entry `index` of `palette` gets `color` and one more user; an index outside the palette is
// ignored.
void palette_assign_entry(HT_Palette* palette, int32_t index, HT_RGB32 color);
// Entry `index` loses one user (never below none).
void palette_release_entry(HT_Palette* palette, int32_t index);
// A pen's name read as a decimal number, the way the pens are numbered in the configuration:
// leading blanks and a sign allowed, reading stops at the first other character, 0 when no
// digit starts it, clamped to the 32-bit range.
int32_t pen_number_of(const HT_String& name);
// The vector units the row encoders use: 0 plain C++, 1 SSE2, 2 AVX2. Asks for `level` (capped at
// what the processor has; -1 the best) and answers the level now in use. For tests and benchmarks.
int raster_scanner_level(int level);
// `n` pixels of four bytes R, G, B, x at `in` as three bytes R, G, B at `out` (not overlapping).
void pack_rgb_pixels(const uint8_t* in, uint8_t* out, int32_t n);
