// What stays inside the colour library: the csc1 object's layout, the csc2 reader, the kernel
// tables and the byte-order helpers shared by the table readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vcx2.h"

namespace vcx2 {

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
inline void put_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline void put_be16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
// Four ASCII characters as the big-endian number the formats compare versions by.
constexpr uint32_t tag(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// Native (little-endian on every host we build for) 16-bit pixel components and table entries,
// read and written through memcpy so no alignment or aliasing assumption is made.
inline uint16_t ld16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t ld32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void st16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void st32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// ---- Container and csc2 ----------------------------------------------------------------------

int container_check(const uint8_t* data, uint64_t size);
// Finds `name`; on success sets the table's offset and length (already checked to lie inside).
int container_find(const uint8_t* data, uint64_t size, const char* name, uint32_t* offset, uint32_t* length);

struct Csc2Reader;
using Csc2Decoder = int (*)(Csc2Reader&, uint16_t* sample);

// Reader state of one csc2 table. Positions are offsets into the table, never pointers past it.
struct Csc2Reader {
  uint8_t inputs = 0;
  uint8_t outputs = 0;
  uint8_t encoding = 0;
  uint8_t grid_points = 0;
  uint32_t table_tag = 0;
  uint16_t model_code = 0;
  uint8_t layout = 0;  // 0 until known
  uint8_t plane_flag = 0;
  uint8_t blocks = 0;
  bool is_csc2 = false;
  bool old_version = false;
  Csc2Decoder decoder = nullptr;
  const uint8_t* entry = nullptr;
  uint32_t entry_size = 0;
  uint32_t stream_end = 0;  // bits are never taken from at or after this offset
  uint32_t axis = 0;        // offset of the first axis
  uint32_t cursor = 0;      // offset of the next unread byte of the sample stream
  uint32_t converted_size = 0;
  uint32_t word[2] = {0, 0};
  int bit_pos = 0;
  int valid_end = 0;  // bits of the window at and after this position hold no stream data
  int previous = -1;
};

uint8_t lookup_layout(uint8_t model_code);
int csc2_parse_header(Csc2Reader& r, const uint8_t* table, uint32_t size);
int csc2_select_decoder(Csc2Reader& r);
int csc2_read_axis(const Csc2Reader& r, uint32_t max, uint16_t scaled[16]);
int csc2_to_layout2(Csc2Reader& r, uint8_t* out, uint32_t out_size);
int csc2_to_layout3(Csc2Reader& r, uint8_t* out, uint32_t out_size);

}  // namespace vcx2

// ---- csc1 object -----------------------------------------------------------------------------

// One corner of the current tetrahedron: its grid position and its three values.
struct vcx2_csc1_vertex {
  uint32_t pos[3];
  uint16_t value[3];
  uint16_t pad;
};

// Slots of the kernel-id array. Each holds a small index into one of the library's kernel tables.
enum vcx2_csc1_slot : uint8_t {
  VCX2_SLOT_LINE,
  VCX2_SLOT_FETCH,
  VCX2_SLOT_STORE,
  VCX2_SLOT_VERTEX,
  VCX2_SLOT_WEIGHTS,
  VCX2_SLOT_BLEND,  // blend of gridded tables, or the gray or black pixel rule
  VCX2_SLOT_WRITE,
  VCX2_SLOT_COUNT
};

// The 324-byte head. Tables are located by 32-bit offsets from the head's first byte; the pixel
// cursors and destinations of a call live in the caller's stack frame (see Csc1Call), so the
// head holds no pointer at all and survives being copied. The per-pixel fields (input to result)
// are the working state of the slot-driven routines; the whole-row routines keep theirs in
// registers.
struct vcx2_csc1 {
  uint32_t axis[3];  // n entries of u8 (8-bit precision) or u16 (14-bit)
  uint32_t grid;     // n^3 points of four entries
  uint32_t cell_index[3];
  uint32_t reciprocal[3];
  uint32_t format;
  uint16_t input[3];
  uint16_t last_input[3];
  vcx2_csc1_vertex vertex[4];  // A (cell corner), B, C, D (far corner)
  uint32_t same_cell;          // 0x3F: the current pixel lies in the previous pixel's cell
  uint32_t tetrahedron;        // 1, 2, 4, 8, 16 or 32; 0 none loaded
  uint32_t last_cell[3];
  uint16_t axis_entry[3];  // lower breakpoint of the current cell per channel
  uint16_t fraction[3];
  int16_t difference[3][3];  // [axis][output channel]
  uint16_t result[3];
  uint16_t white[3];  // last grid point in output depth
  uint8_t kernel[VCX2_SLOT_COUNT];
  uint8_t pad0;
  uint32_t flags;
  uint32_t magic;
  uint32_t version;
  uint8_t inputs, outputs, kind, grid_points, encoding;
  uint8_t pad1;
  uint16_t reserved;
  uint8_t spare[96];
};
static_assert(sizeof(vcx2_csc1) == 324, "the csc1 head keeps its documented size");
static_assert(offsetof(vcx2_csc1, flags) % 4 == 0 && offsetof(vcx2_csc1, spare) == 228);

namespace vcx2 {

constexpr uint32_t kCsc1HeadSize = 324;
constexpr uint8_t kKindGridded = 3;
constexpr uint8_t kKindOneChannel = 1;

// Per-call state of the slot-driven routines: the object plus where the pixels are.
struct Csc1Call {
  vcx2_csc1* obj;
  const uint8_t* in;
  uint8_t* out;
  uint8_t* dest[3];
};

using Csc1Line = int (*)(vcx2_csc1*, const void*, const uint8_t*, uint32_t, void*);
using Csc1Kernel = void (*)(Csc1Call&);

// Line routine ids: the five gridded depth combinations times four formats come first.
enum Csc1LineId : uint8_t {
  kLine888 = 0,  // + 5 * format
  kLine8_14_8 = 1,
  kLine8_14_16 = 2,
  kLine16_14_16 = 3,
  kLine16_14_8 = 4,
  kLineGeneric = 20,
  kLineGray = 21,
  kLineBlack = 22,
  kLineThrough = 23,
  kLine888Vector = 24,  // kLine888 of format 0, eight pixels at a time (AVX2)
  kLineCount = 25
};

extern const Csc1Line kCsc1Lines[kLineCount];
extern const Csc1Kernel kCsc1Fetch[16];   // format * 4 + in16 * 2 + prec14
extern const Csc1Kernel kCsc1Store[10];   // format * 2 + out16; 8 + out16 for one channel
extern const Csc1Kernel kCsc1Vertex[2];   // by precision
extern const Csc1Kernel kCsc1Weights[2];  // by precision
extern const Csc1Kernel kCsc1Blend[10];   // 0,1 blend by precision; 2 + prec14*2 + invert gray; 6 + … black
extern const Csc1Kernel kCsc1Write[12];   // 0-3 three channels, 4-7 one channel, 8-11 pass-through

// Header check and size of a csc1 table for already fixed-up flags: the bytes the object needs,
// or a negative internal result.
int64_t csc1_size(const uint8_t* table, uint64_t size, uint32_t flags);

// Kernel choice after creation or a format change.
void select_csc1_kernels(vcx2_csc1* obj);

// The vector units csc1 objects are built for: 0 the one-pixel routines only, 1 also the
// eight-pixel AVX2 routine of 8-bit RGB. Asks for `level` (capped at what the processor has; -1
// the best) and answers the level now in use; it holds for the kernels chosen afterwards. For
// tests and benchmarks.
int csc1_vector_level(int level);

inline const uint8_t* at(const vcx2_csc1* obj, uint32_t offset) {
  return reinterpret_cast<const uint8_t*>(obj) + offset;
}

}  // namespace vcx2

// ---- mpht ------------------------------------------------------------------------------------

namespace vcx2 {

int csc2_init_layout3(const Csc2Reader& r, uint8_t* out, uint32_t out_size);
int csc2_axis_layout3(const Csc2Reader& r, uint8_t* out, const uint16_t s[16]);

struct MphtHeader {
  uint32_t version = 0;
  uint8_t outputs = 0;
  uint8_t encoding = 0;
  uint16_t model_code = 0;
  uint8_t layout = 0;
  uint8_t blocks = 0;
  uint32_t table_tag = 0;
  uint32_t axis = 0;     // offset of the breakpoints that are used
  uint32_t samples = 0;  // offset of the first sample
};

uint8_t mpht_lookup_layout(uint8_t model_code);
int mpht_parse_header(const uint8_t* table, uint64_t size, MphtHeader* h);
// Triangle 0..15 of the tone plane holding (x, y), and the factor of one channel in it from the
// channel's fifteen control-point factors.
int mpht_find_triangle(double x, double y);
double mpht_interpolate(int triangle, const double factors[15], double x, double y);

// ---- Adjustment curves -----------------------------------------------------------------------

// Colour object: entry i is the output for input i; count entries, values 0..max.
void brightness_curve(int32_t a, uint16_t* lut, int32_t count, int32_t max);
void contrast_curve(int32_t a, int32_t count, int32_t max, uint16_t* lut);
void temperature_curves(int32_t a, int32_t max, int32_t count, uint16_t* r, uint16_t* g, uint16_t* b);
void daylight_xyz(int32_t kelvin, double xyz[3]);
void white_xyz_to_srgb(const double xyz[3], double rgb[3]);
double balance_bump(double amplitude, double x);
void balance_curve(int32_t n, int32_t max, int32_t count, uint16_t* lut);
void resample_curve(int32_t in_bits, const uint16_t* curve, int32_t out_bits, uint16_t* lut);

// Monochrome object: count entries of values 0..range-1, count == range.
struct MonoLut {
  uint16_t* entries;
  uint32_t count;
  uint32_t range;
};
void mono_brightness_lut(int8_t a, const MonoLut& lut);
void mono_contrast_lut(int8_t a, const MonoLut& lut);
void mono_highlight_lut(int8_t a, const MonoLut& lut);
void mono_shadow_lut(int8_t a, const MonoLut& lut);
double curve_sample(const vcx2_user_curves* curves, double t);
void mono_curve_lut(const MonoLut& lut, const vcx2_user_curves* curves);
void mono_tone_luts(int8_t tone_x, int8_t tone_y, const MonoLut& r, const MonoLut& g, const MonoLut& b);
void lab_to_xyz(double L, double a, double b, double* X, double* Y, double* Z);
void xyz_to_srgb(double X, double Y, double Z, double* R, double* G, double* B);
// Natural cubic spline through n points; m receives the second derivatives divided by 6.
void spline_solve(const double* y, int n, const double* x, double* m);
double spline_eval(double t, int n, const double* x, const double* y, const double* m);

}  // namespace vcx2

// ---- Colour preprocessing object -------------------------------------------------------------

// The 128-byte head. Tables are located by 32-bit offsets from the head's first byte (0: absent);
// kernels by small ids into the library's kernel tables. The head is read and written through
// memcpy, so the object may sit at any address.
struct vcx2_preproc {
  uint32_t flags;
  uint8_t layout;
  uint8_t size_row;
  uint8_t first_stage;
  uint8_t last_stage;
  uint32_t saturation_on;
  uint32_t brightness_on;
  uint32_t contrast_on;
  uint32_t common_curve_on;
  uint32_t temperature_on;
  uint32_t balance_on;
  uint32_t channel_curves_on;
  uint32_t combined_on;
  uint32_t saturation_terms;  // two s32: diagonal, cross
  uint32_t brightness_lut;
  uint32_t contrast_lut;
  uint32_t temperature_lut[3];
  uint32_t balance_lut[3];
  uint32_t common_curve_lut;
  uint32_t channel_curve_lut[3];
  uint32_t combined_lut[3];
  uint32_t fetch1;
  uint32_t fetch4;
  uint32_t pixel_kernel;
  uint32_t saturation_kernel;
  uint32_t store1;
  uint32_t store4;
};
static_assert(sizeof(vcx2_preproc) == 128, "the preprocessing head keeps its documented size");

namespace vcx2 {

constexpr uint32_t kPreprocHeadSize = sizeof(vcx2_preproc);

// Rows of the LUT-size table: input, output and working entry counts.
struct LutSizes {
  uint32_t input, output, working;
};
extern const LutSizes kLutSizeTable[5];
uint8_t preproc_format_index(uint32_t flags);

enum PixelKernel : uint32_t {
  kPixelCopy = 0,
  kPixelWiden = 1,
  kPixelNarrow = 2,
  kPixelFull = 3,
  kPixelCombined = 4,
};
enum SaturationKernel : uint32_t { kSaturateNone = 0, kSaturate8 = 1, kSaturate14 = 2, kSaturate16 = 3 };

// Saturation matrix terms of a build (diagonal, cross) for the given input and output maxima.
void saturation_terms(int32_t saturation, uint32_t inmax, uint32_t outmax, int32_t terms[2]);

}  // namespace vcx2

// ---- Monochrome preprocessing object ---------------------------------------------------------

// One LUT of the monochrome object: its entries' offset from the object's start (0: absent).
struct vcx2_lut {
  uint32_t entries;
  uint16_t count;
  uint16_t range;
};

// The 132-byte head. The per-pixel fields hold the state a transform leaves behind: the gray
// cache, the last pixel's results, and as positions the byte offsets of the next input and output
// pixel from the start of the last call's rows and of the components within the last output pixel.
struct vcx2_preproc_mono {
  uint32_t flags;
  int8_t tone_x;
  int8_t tone_y;
  int8_t reserved;
  int8_t contrast;
  int8_t brightness;
  int8_t highlight;
  int8_t shadow;
  uint8_t channels;
  uint32_t type;
  vcx2_lut brightness_lut;
  vcx2_lut contrast_lut;
  vcx2_lut highlight_lut;
  vcx2_lut shadow_lut;
  vcx2_lut curve_lut;
  vcx2_lut tone_lut[3];
  uint32_t fetch;
  uint32_t place;
  uint32_t store;
  uint16_t gray_index;
  uint16_t value;
  uint16_t rgb[3];
  uint16_t pad0;
  uint32_t cache_valid;
  uint16_t last_gray;
  uint16_t pad1;
  uint32_t dest[3];
  uint32_t in_pos;
  uint32_t out_pos;
};
static_assert(sizeof(vcx2_preproc_mono) == 132, "the monochrome head keeps its documented size");

namespace vcx2 {

constexpr uint32_t kMonoHeadSize = sizeof(vcx2_preproc_mono);

// Kernel ids: fetch = input layout * 4 + in16 * 2 + prec14; place = output layout * 2 + out16, or
// 8 + out16 for one component; store = prec14 * 2 + out16 for three components, 4 + invert * 4 +
// prec14 * 2 + out16 for one.
uint32_t mono_fetch_id(uint32_t layout, uint32_t flags);
uint32_t mono_place_id(uint32_t type, uint32_t flags);
uint32_t mono_store_id(uint32_t type, uint32_t flags);

}  // namespace vcx2
